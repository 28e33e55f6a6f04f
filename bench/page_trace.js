#!/usr/bin/env node
// Where the browser's time goes while the dashboard loads: a Chrome performance trace and a
// sampled CPU profile of one page load (and, with --reload, of a reload after it; with
// --select-all, of "Select All" in the QC samples dropdown last), on a generated project or on the
// demo. Prints one JSON object per load (or press):
//   readyMs        from navigation (or the press) until callbacks have been quiet for a while and
//                  the last long main-thread task has ended
//   drawnMs        (Select All) from the press until the correlation matrix's last draw ended
//   blockedMs      the main thread's tasks longer than 50 ms, summed; longestTaskMs the longest
//   mainThread     self time of the main thread's work by kind (script evaluation, script run,
//                  style and layout, paint, garbage collection, parsing)
//   evaluate       time spent evaluating (compiling and running the top level of) each script
//   scriptByFile   CPU-profile self time of JavaScript by file
//   draws          each Plotly.react and Plots.resize call by graph id: calls and milliseconds,
//                  in all and by call
//   answers        bytes of each callback answer by output
// and last, the largest request body the page sent for each callback over the whole session
// (loads, presses and "Select All"), largest first.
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
// --replace PART=FILE,... serves FILE for every address holding PART (an asset tried out);
// --screenshot FILE keeps the whole page at the end.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { budget, startServer, openPage, openList, closeLists, freePort, watchPage, quiet } = require('../e2e/harness');
const { instrument, readStream, CATEGORIES, traceSummary, profileSummary, topFunctions, drawSummary } =
  require('./trace_summary');

function options(argv) {
  const o = { reload: false, demo: false, profile: true, quietMs: 2500 };
  for (let i = 2; i < argv.length; i++) {
    const key = argv[i].replace(/^--/, '');
    if (['reload', 'demo', 'select-all'].includes(key)) o[key] = true;
    else if (key === 'no-profile') o.profile = false;
    else o[key] = argv[++i];
  }
  if (!o.kalvora) throw new Error('give --kalvora BIN and one of --size SxF --make-project BIN, --project DIR, --demo');
  return o;
}

// Keeps each callback answer's size as JSON, and the answer itself in `folder` when given.
function keepAnswers(page, folder) {
  const answers = [];
  page.on('requestfinished', async (r) => {
    if (!r.url().endsWith('/_dash-update-component')) return;
    // The browser may close, or the page load again, before an answer's body is read.
    const response = await r.response().catch(() => null);
    const body = response ? await response.body().catch(() => Buffer.alloc(0)) : Buffer.alloc(0);
    const output = JSON.parse(r.postData() || '{}').output || '';
    answers.push({ output, json: body.length });
    if (folder) fs.writeFileSync(path.join(folder, `${output.replace(/[^\w.-]+/g, '_').slice(0, 120)}.json`), body);
  });
  return answers;
}

// Runs `act` under a Chrome performance trace (and a CPU profile unless --no-profile); returns
// what `act` returned, the trace's events and the profile.
async function traced(cdp, o, label, act) {
  if (o.profile) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 500 });
    await cdp.send('Profiler.start');
  }
  await cdp.send('Tracing.start', { transferMode: 'ReturnAsStream', traceConfig: { includedCategories: CATEGORIES } });
  const result = await act();
  const done = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  const trace = await readStream(cdp, (await done).stream);
  const profile = o.profile ? (await cdp.send('Profiler.stop')).profile : null;
  if (profile && o['save-profile']) fs.writeFileSync(`${o['save-profile']}.${label}.cpuprofile`, JSON.stringify(profile));
  return { result, events: trace.traceEvents || trace, profile };
}

// Each callback answer's bytes by output: as received (compressed or not) / as JSON.
function answerSizes(tracker, answered) {
  const answers = {};
  for (const a of tracker.answers) {
    const key = a.output.replace(/^\.\.|\.\.$/g, '');
    const json = (answered.find((b) => b.output === a.output) || {}).json;
    const text = `${a.bytes}/${json}`;
    answers[key] = answers[key] ? `${answers[key]}, ${text}` : text;
  }
  return answers;
}

// The main thread's long tasks, the trace and profile summaries, the draws and the answers.
function summary({ events, profile }, from, tasks, draws, tracker, answered, o) {
  return {
    blockedMs: Math.round(tasks.reduce((s, t) => s + t.duration, 0)),
    longestTaskMs: Math.round(Math.max(0, ...tasks.map((t) => t.duration))),
    ...traceSummary(events, from),
    scriptByFile: profile ? profileSummary(profile) : undefined,
    topFunctions: profile && o.functions ? topFunctions(profile) : undefined,
    draws: drawSummary(draws),
    answers: answerSizes(tracker, answered),
  };
}

async function measureLoad(page, cdp, tracker, answered, url, o, reload) {
  tracker.answers.length = 0;
  answered.length = 0;
  const start = Date.now();
  const run = await traced(cdp, o, reload ? 'reload' : 'first', async () => {
    if (reload) await page.reload(); else await page.goto(url);
    await page.waitForSelector('#preprocess-figure .boxlayer path.box', { timeout: 1800000 });
    return quiet(page, tracker, o.quietMs, budget.measure);
  });
  const state = await page.evaluate(() => ({ longTasks: window.kalvoraLongTasks, draws: window.__draws,
    width: document.documentElement.scrollWidth, window: window.innerWidth }));
  const navStart = Math.min(...run.events.filter((e) => e.name === 'navigationStart' || e.name === 'TracingStartedInBrowser').map((e) => e.ts));
  return {
    load: reload ? 'reload' : 'first',
    readyMs: run.result - start,
    scrollWidth: state.width, innerWidth: state.window,
    ...summary(run, Number.isFinite(navStart) ? navStart : 0, state.longTasks, state.draws, tracker, answered, o),
  };
}

// "Select All" in the QC samples dropdown: drawnMs from the press until the correlation matrix's
// last draw has ended, readyMs until the page is quiet, and what the main thread did meanwhile.
async function measureSelectAll(page, cdp, tracker, answered, o) {
  await openList(page, 'qc-samples-dropdown');
  const before = await page.evaluate(() => ({ tasks: window.kalvoraLongTasks.length, draws: window.__draws.length }));
  tracker.answers.length = 0;
  answered.length = 0;
  const start = Date.now();
  const run = await traced(cdp, o, 'select-all', async () => {
    const pressedAt = await page.evaluate(() => performance.now());
    await page.click('.dash-dropdown-action-button:has-text("Select All")');
    // The long task of a draw reaches the page's observer only after it: wait for the draw first.
    await page.waitForFunction((from) => window.__draws.some((d) => d.graph === 'qc-corr-fig' && d.at >= from &&
      d.doneMs !== undefined), pressedAt, { timeout: budget.measure });
    return { pressedAt, quietAt: await quiet(page, tracker, o.quietMs, budget.measure) };
  });
  await closeLists(page);
  const state = await page.evaluate((b) => ({ longTasks: window.kalvoraLongTasks.slice(b.tasks),
    draws: window.__draws.slice(b.draws), title: (document.querySelector('#qc-corr-fig .gtitle') || {}).textContent,
    cells: document.querySelectorAll('#qc-corr-fig .cartesianlayer .subplot').length }), before);
  const matrixDraws = state.draws.filter((d) => d.graph === 'qc-corr-fig' && d.doneMs !== undefined);
  return {
    load: 'select all',
    drawnMs: Math.round(Math.max(0, ...matrixDraws.map((d) => d.at + d.doneMs)) - run.result.pressedAt),
    readyMs: run.result.quietAt - start,
    title: state.title, cells: state.cells,
    ...summary(run, 0, state.longTasks, state.draws, tracker, answered, o),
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
    const requestBytes = new Map();
    page.on('request', (r) => {
      if (!r.url().endsWith('/_dash-update-component')) return;
      const body = r.postData() || '';
      const output = JSON.parse(body || '{}').output || '';
      requestBytes.set(output, Math.max(requestBytes.get(output) || 0, Buffer.byteLength(body)));
    });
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
    if (o['select-all']) console.log(JSON.stringify(await measureSelectAll(page, cdp, tracker, answered, o), null, 1));
    if (o.screenshot) await page.screenshot({ path: o.screenshot, fullPage: true });
    const largest = [...requestBytes].sort((a, b) => b[1] - a[1]);
    console.log(JSON.stringify({ requests: Object.fromEntries(largest) }, null, 1));
  } finally {
    await browser.close();
    await app.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
