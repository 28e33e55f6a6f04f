#!/usr/bin/env node
// Where the browser's time goes while the dashboard loads: a Chrome performance trace and a
// sampled CPU profile of one page load (and, with --reload, of a reload after it), on a generated
// project or on the demo. Prints one JSON object per load:
//   readyMs        from navigation until callbacks have been quiet for a while and the last long
//                  main-thread task has ended
//   blockedMs      the main thread's tasks longer than 50 ms, summed
//   mainThread     self time of the main thread's work by kind (script evaluation, script run,
//                  style and layout, paint, garbage collection, parsing)
//   evaluate       time spent evaluating (compiling and running the top level of) each script
//   scriptByFile   CPU-profile self time of JavaScript by file
//   draws          each Plotly.react and Plots.resize call by graph id: calls and milliseconds,
//                  in all and by call
//   answers        bytes of each callback answer by output
// Nothing is asserted; playwright-core from e2e/node_modules drives Debian's chromium.
//
//   node bench/page_trace.js --kalvora build/app/kalvora --size 128x12625 \
//       --make-project build/bench/make_project [--reload] [--keep DIR]
//   node bench/page_trace.js --kalvora build/app/kalvora --demo [--reload]
//   node bench/page_trace.js --kalvora build/app/kalvora --project DIR   (a folder make_project wrote)
// --press b1,b2 presses these buttons after the first load, before the reload (runs that fill
// the page: run-diff-button, run-assoc-button); --save DIR keeps every callback answer;
// --functions 1 adds the functions with the most self time; --no-profile skips the CPU profile;
// --drop PART,... answers the callbacks whose output holds PART with 204 (the page without them);
// --replace PART=FILE,... serves FILE for every address holding PART (an asset tried out).
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { budget, startServer, openPage, freePort, watchPage, quiet } = require('../e2e/harness');

function options(argv) {
  const o = { reload: false, demo: false, profile: true, quietMs: 2500 };
  for (let i = 2; i < argv.length; i++) {
    const key = argv[i].replace(/^--/, '');
    if (['reload', 'demo'].includes(key)) o[key] = true;
    else if (key === 'no-profile') o.profile = false;
    else o[key] = argv[++i];
  }
  if (!o.kalvora) throw new Error('give --kalvora BIN and one of --size SxF --make-project BIN, --project DIR, --demo');
  return o;
}

// Times every Plotly.react and Plots.resize by the id of the graph they draw; installed before
// any script of the page runs.
function instrument() {
  window.__draws = [];
  const graphOf = (gd) => {
    for (let el = gd; el; el = el.parentElement) if (el.id) return el.id;
    return '?';
  };
  const timed = (owner, name, label) => {
    const real = owner[name];
    owner[name] = function (gd, ...rest) {
      const t0 = performance.now();
      const result = real.call(this, gd, ...rest);
      const record = { graph: graphOf(gd), call: label, at: t0, syncMs: performance.now() - t0 };
      window.__draws.push(record);
      Promise.resolve(result).then(() => { record.doneMs = performance.now() - t0; }, () => {});
      return result;
    };
  };
  let plotly;
  Object.defineProperty(window, 'Plotly', {
    configurable: true,
    get() { return plotly; },
    set(value) {
      plotly = value;
      if (value && value.react && !value.__timed) {
        timed(value, 'react', 'react');
        timed(value.Plots, 'resize', 'resize');
        value.__timed = true;
      }
    },
  });
}

// Keeps each callback answer's size as JSON, and the answer itself in `folder` when given.
function keepAnswers(page, folder) {
  const answers = [];
  page.on('requestfinished', async (r) => {
    if (!r.url().endsWith('/_dash-update-component')) return;
    const response = await r.response();
    const body = response ? await response.body().catch(() => Buffer.alloc(0)) : Buffer.alloc(0);
    const output = JSON.parse(r.postData() || '{}').output || '';
    answers.push({ output, json: body.length });
    if (folder) fs.writeFileSync(path.join(folder, `${output.replace(/[^\w.-]+/g, '_').slice(0, 120)}.json`), body);
  });
  return answers;
}

async function readStream(cdp, handle) {
  let text = '';
  for (;;) {
    const chunk = await cdp.send('IO.read', { handle, size: 1 << 22 });
    text += chunk.base64Encoded ? Buffer.from(chunk.data, 'base64').toString('utf8') : chunk.data;
    if (chunk.eof) break;
  }
  await cdp.send('IO.close', { handle });
  return JSON.parse(text);
}

const CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'v8',
  'blink.user_timing', 'toplevel', 'disabled-by-default-v8.gc'];

const KIND = {
  EvaluateScript: 'script evaluation', 'v8.compile': 'script evaluation', 'v8.compileModule': 'script evaluation',
  CompileScript: 'script evaluation', 'v8.parseOnBackground': 'script evaluation',
  FunctionCall: 'script run', TimerFire: 'script run', EventDispatch: 'script run', FireAnimationFrame: 'script run',
  RunMicrotasks: 'script run', 'v8.callFunction': 'script run', 'v8.run': 'script run', XHRReadyStateChange: 'script run',
  XHRLoad: 'script run', FireIdleCallback: 'script run', 'V8.Execute': 'script run',
  Layout: 'style and layout', UpdateLayoutTree: 'style and layout', RecalculateStyles: 'style and layout',
  InvalidateLayout: 'style and layout', ScheduleStyleRecalculation: 'style and layout',
  Paint: 'paint', PrePaint: 'paint', Layerize: 'paint', UpdateLayer: 'paint', CompositeLayers: 'paint',
  'Decode Image': 'paint', RasterTask: 'paint', Commit: 'paint',
  MinorGC: 'garbage collection', MajorGC: 'garbage collection', 'V8.GCScavenger': 'garbage collection',
  'V8.GCFinalizeMC': 'garbage collection', BlinkGC: 'garbage collection', 'V8.GC_MC_BACKGROUND_MARKING': 'garbage collection',
  ParseHTML: 'parsing', ParseAuthorStyleSheet: 'parsing', 'v8.parseOnBackgroundParsing': 'parsing',
};

// Self time of the renderer main thread's events by kind (wall and, where the trace has it, CPU
// time: on a busy machine the CPU time is the steadier figure), and evaluation time by script.
function traceSummary(events, from) {
  const meta = events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args.name === 'CrRendererMain');
  const byThread = new Map();
  for (const e of events) {
    if (!meta.some((m) => m.pid === e.pid && m.tid === e.tid)) continue;
    if (e.ph !== 'X' || typeof e.dur !== 'number' || e.ts < from) continue;
    const key = `${e.pid}:${e.tid}`;
    if (!byThread.has(key)) byThread.set(key, []);
    byThread.get(key).push(e);
  }
  // The page's main thread is the one that evaluated its scripts.
  const evaluations = (list) => list.filter((e) => e.name === 'EvaluateScript').length;
  let main = [];
  for (const list of byThread.values()) if (evaluations(list) > evaluations(main)) main = list;
  main.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const wall = {};
  const cpu = {};
  const evaluate = {};
  const stack = [];
  const close = (until) => {
    while (stack.length && stack[stack.length - 1].end <= until) {
      const top = stack.pop();
      const name = top.event.name;
      let kind = KIND[name] || (stack.length === 0 ? 'task overhead' : 'other');
      if (name.startsWith('V8.GC') || name.includes('GC_')) kind = 'garbage collection';
      wall[kind] = (wall[kind] || 0) + (top.event.dur - top.children) / 1000;
      if (typeof top.event.tdur === 'number') cpu[kind] = (cpu[kind] || 0) + (top.event.tdur - top.cpuChildren) / 1000;
      if (name === 'EvaluateScript') {
        const url = ((top.event.args.data || {}).url || '(inline)').split('/').pop().replace(/\.v[\w-]+m\d+\./, '.');
        evaluate[url] = (evaluate[url] || 0) + top.event.dur / 1000;
      }
      if (stack.length) {
        stack[stack.length - 1].children += top.event.dur;
        stack[stack.length - 1].cpuChildren += top.event.tdur || 0;
      }
    }
  };
  for (const e of main) {
    close(e.ts);
    stack.push({ event: e, end: e.ts + e.dur, children: 0, cpuChildren: 0 });
  }
  close(Infinity);
  const round = (m) => Object.fromEntries(Object.entries(m).sort((a, b) => b[1] - a[1]).map(([k, v]) => [k, Math.round(v)]));
  const total = (m) => Math.round(Object.values(m).reduce((a, b) => a + b, 0));
  return { mainThreadMs: total(wall), mainThreadCpuMs: total(cpu), mainThread: round(wall), mainThreadCpu: round(cpu),
    evaluate: round(evaluate) };
}

function profileSummary(profile) {
  const self = new Map();
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const ms = new Map();
  profile.samples.forEach((id, i) => ms.set(id, (ms.get(id) || 0) + (profile.timeDeltas[i] || 0) / 1000));
  for (const [id, t] of ms) {
    const frame = byId.get(id).callFrame;
    const file = frame.url ? frame.url.split('/').pop().replace(/\.v[\w-]+m\d+\./, '.') : `(${frame.functionName || 'native'})`;
    self.set(file, (self.get(file) || 0) + t);
  }
  return Object.fromEntries([...self].sort((a, b) => b[1] - a[1]).filter(([, v]) => v >= 5).map(([k, v]) => [k, Math.round(v)]));
}

// The functions with the most self time, with their file and position (for minified bundles).
function topFunctions(profile, count = 40) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const ms = new Map();
  profile.samples.forEach((id, i) => {
    const f = byId.get(id).callFrame;
    if (!f.url) return;
    const key = `${f.functionName || '(anonymous)'} ${f.url.split('/').pop().replace(/\.v[\w-]+m\d+\./, '.')}:${f.lineNumber}:${f.columnNumber}`;
    ms.set(key, (ms.get(key) || 0) + (profile.timeDeltas[i] || 0) / 1000);
  });
  return Object.fromEntries([...ms].sort((a, b) => b[1] - a[1]).slice(0, count).map(([k, v]) => [k, Math.round(v)]));
}

function drawSummary(draws) {
  const out = {};
  for (const d of draws) {
    const key = `${d.graph} ${d.call}`;
    const o = out[key] || (out[key] = { calls: 0, syncMs: 0, eachMs: [] });
    o.calls++;
    o.syncMs += Math.round(d.syncMs);
    o.eachMs.push(Math.round(d.syncMs));
  }
  return out;
}

async function measureLoad(page, cdp, tracker, answered, url, o, reload) {
  if (o.profile) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  await cdp.send('Tracing.start', { transferMode: 'ReturnAsStream', traceConfig: { includedCategories: CATEGORIES } });
  tracker.answers.length = 0;
  answered.length = 0;
  const start = Date.now();
  if (reload) await page.reload(); else await page.goto(url);
  await page.waitForSelector('#preprocess-figure .boxlayer path.box', { timeout: 1800000 });
  const quietAt = await quiet(page, tracker, o.quietMs, budget.measure);
  const state = await page.evaluate(() => ({ longTasks: window.kalvoraLongTasks, draws: window.__draws,
    width: document.documentElement.scrollWidth, window: window.innerWidth }));
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  const trace = await readStream(cdp, (await done).stream);
  const events = trace.traceEvents || trace;
  const navStart = Math.min(...events.filter((e) => e.name === 'navigationStart' || e.name === 'TracingStartedInBrowser').map((e) => e.ts));
  const profile = o.profile ? (await cdp.send('Profiler.stop')).profile : null;
  if (profile && o['save-profile']) fs.writeFileSync(`${o['save-profile']}.${reload ? 'reload' : 'first'}.cpuprofile`, JSON.stringify(profile));
  const answers = {};
  for (const a of tracker.answers) {
    const key = a.output.replace(/^\.\.|\.\.$/g, '');
    const json = (answered.find((b) => b.output === a.output) || {}).json;
    const text = `${a.bytes}/${json}`;
    answers[key] = answers[key] ? `${answers[key]}, ${text}` : text;
  }
  return {
    load: reload ? 'reload' : 'first',
    readyMs: quietAt - start,
    blockedMs: Math.round(state.longTasks.reduce((s, t) => s + t.duration, 0)),
    longestTaskMs: Math.round(Math.max(0, ...state.longTasks.map((t) => t.duration))),
    scrollWidth: state.width, innerWidth: state.window,
    ...traceSummary(events, Number.isFinite(navStart) ? navStart : 0),
    scriptByFile: profile ? profileSummary(profile) : undefined,
    topFunctions: profile && o.functions ? topFunctions(profile) : undefined,
    draws: drawSummary(state.draws),
    answers,
  };
}

async function main() {
  const o = options(process.argv);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-trace-'));
  let args;
  if (o.demo) {
    args = ['demo', path.join(folder, 'demo'), '--port', String(await freePort())];
  } else {
    let project = o.project;
    if (!project) {
      project = o.keep || path.join(folder, 'project');
      const [samples, features] = o.size.split('x');
      if (!fs.existsSync(path.join(project, 'protein.txt'))) execFileSync(o['make-project'], [project, samples, features]);
    }
    const root = fs.realpathSync(project);
    args = ['serve', '--paths', `OutDir=${root}/output\tMeta=${root}/info.txt\tProtein=${root}/protein.txt`];
  }
  const app = await startServer(o.kalvora, args, { timeoutMs: 300000 });
  const browser = await openPage('about:blank', { viewport: { width: 1400, height: 1000 } });
  try {
    const { page } = browser;
    await page.addInitScript(instrument);
    const cdp = await browser.context.newCDPSession(page);
    // --drop answers these callbacks (by a part of their output) with 204: what the page costs
    // without them.
    // --replace PART=FILE answers every request whose address holds PART with FILE: an asset tried
    // out without rebuilding.
    for (const [part, file] of (o.replace || '').split(',').filter(Boolean).map((r) => r.split('='))) {
      await page.route((url) => url.href.includes(part), (route) => route.fulfill({
        contentType: 'application/javascript', body: fs.readFileSync(file) }));
    }
    const dropped = (o.drop || '').split(',').filter(Boolean);
    if (dropped.length) {
      await page.route('**/_dash-update-component', (route) => {
        const output = JSON.parse(route.request().postData() || '{}').output || '';
        if (dropped.some((d) => output.includes(d))) return route.fulfill({ status: 204, body: '' });
        return route.continue();
      });
    }
    const tracker = await watchPage(page);
    if (o.save) fs.mkdirSync(o.save, { recursive: true });
    const answered = keepAnswers(page, o.save);
    console.log(JSON.stringify(await measureLoad(page, cdp, tracker, answered, app.url, o, false), null, 1));
    // Runs that fill the page before the reload is measured (a differential run, for instance).
    for (const button of (o.press || '').split(',').filter(Boolean)) {
      await page.locator(`#${button}`).scrollIntoViewIfNeeded();
      await page.click(`#${button}`);
      await quiet(page, tracker, o.quietMs, budget.measure);
    }
    if (o.reload) console.log(JSON.stringify(await measureLoad(page, cdp, tracker, answered, app.url, o, true), null, 1));
    if (o.screenshot) await page.screenshot({ path: o.screenshot, fullPage: true });
  } finally {
    await browser.close();
    await app.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
