// What page_trace.js makes of a browser's work: the timing hook it installs in the page, and
// summaries of a Chrome performance trace, of a sampled CPU profile and of the timed draws.
'use strict';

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
  // The page's main thread is the one that evaluated its scripts; in a trace of a press, where
  // none were evaluated, the one that worked longest.
  const evaluations = (list) => list.filter((e) => e.name === 'EvaluateScript').length;
  const busy = (list) => list.reduce((sum, e) => sum + e.dur, 0);
  let main = [];
  for (const list of byThread.values()) {
    if (evaluations(list) > evaluations(main) || (evaluations(list) === evaluations(main) && busy(list) > busy(main))) main = list;
  }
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
module.exports = { instrument, readStream, CATEGORIES, traceSummary, profileSummary, topFunctions, drawSummary };
