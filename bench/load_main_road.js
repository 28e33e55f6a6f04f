#!/usr/bin/env node
// Load on the main road of a Kalvora dashboard, as browsers would drive it: every client reads
// the layout and the callback list, fills the page's dropdowns once, then loops over the road:
// the preprocessing figure with a press of its button, the QC figures, a differential run with
// a press of "run-diff-button", its volcano and box plots. Reports requests, answers by status,
// answer times per callback and the server's memory (VmRSS sampled, VmHWM, and idle after).
// Nothing is asserted; node's standard library only.
//
//   node bench/load_main_road.js --kalvora build/app/kalvora [--clients 8] [--seconds 60]
//       writes the demo project to a temporary folder, serves it with `kalvora demo` on a free
//       port, loads it, stops it;
//   node bench/load_main_road.js --url http://127.0.0.1:8050/ --pid PID [--clients 8] [--seconds 60]
//       loads a server already running (PID for its memory figures);
//   --iterations N  each client runs the road N times instead of for a time.
//   --road whole    the whole road: after the differential run also the annotation table, the
//                   principal components, the feature clustering and an association run, each
//                   with its figures (enrichment needs a gene-set library and is left out).
//   --target T --reference R  the groups of the differential run (default: Tumor, Normal).
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

function options(argv) {
  const o = { clients: 8, seconds: 60, iterations: 0, target: 'Tumor', reference: 'Normal', road: 'main' };
  for (let i = 2; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in o) && !['kalvora', 'url', 'pid'].includes(key)) throw new Error(`unknown option ${argv[i]}`);
    o[key] = ['clients', 'seconds', 'iterations', 'pid'].includes(key) ? Number(argv[i + 1]) : argv[i + 1];
  }
  if (!o.kalvora && !o.url) throw new Error('give --kalvora BIN, or --url URL [--pid PID]');
  return o;
}

// kB of VmRSS and VmHWM of a process, or nulls when it cannot be read.
function memoryOf(pid) {
  try {
    const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
    const kb = (name) => Number((status.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) || [])[1]);
    return { rss: kb('VmRSS'), hwm: kb('VmHWM') };
  } catch (e) {
    return { rss: null, hwm: null };
  }
}

// Starts `kalvora args...` on a free port; resolves with its address, pid and a stop that
// interrupts it and then runs `cleanup`.
async function startServer(kalvora, args, cleanup = () => {}) {
  const child = spawn(kalvora, [...args, '--port', '0'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  const url = await new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const m = log.match(/http:\/\/127\.0\.0\.1:(\d+)/);
      if (m) resolve(`http://127.0.0.1:${m[1]}/`);
    });
    child.on('exit', (code) => reject(new Error(`kalvora ${args[0]} exited (${code}):\n${log}`)));
  });
  child.stderr.resume();
  return {
    url,
    pid: child.pid,
    stop: () => new Promise((resolve) => {
      child.removeAllListeners('exit');
      child.on('exit', () => { cleanup(); resolve(); });
      child.kill('SIGINT');
    }),
  };
}

async function startDemo(kalvora) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-load-'));
  return startServer(kalvora, ['demo', path.join(folder, 'demo')],
                     () => fs.rmSync(folder, { recursive: true, force: true }));
}

// One browser-like client on its own keep-alive connection.
class Client {
  constructor(base, stats) {
    this.base = new URL(base);
    this.stats = stats;
    this.agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    this.values = new Map();  // "id.property" -> value, as the page holds them
  }

  // A connection the server closed while it lay idle (its keep-alive wait is 5 s, and parsing a
  // large figure here may take longer) fails when reused; like a browser, send once more.
  async request(method, where, body) {
    const answer = await this.send(method, where, body);
    if (!answer.reused || !/ECONNRESET|EPIPE/.test(String(answer.status))) return answer;
    this.stats.retries += 1;
    return this.send(method, where, body);
  }

  send(method, where, body) {
    const headers = { 'Accept-Encoding': 'gzip', Origin: this.base.origin };
    if (body !== undefined) headers['Content-Type'] = 'application/json';
    return new Promise((resolve) => {
      const req = http.request(new URL(where, this.base), { method, headers, agent: this.agent }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => {
          let text = Buffer.concat(chunks);
          if (res.headers['content-encoding'] === 'gzip') text = zlib.gunzipSync(text);
          resolve({ status: res.statusCode, text: text.toString('utf8') });
        });
      });
      req.on('error', (e) => resolve({ status: `network (${e.code || e.message})`, text: '', reused: req.reusedSocket }));
      req.end(body === undefined ? undefined : JSON.stringify(body));
    });
  }

  async load() {
    const layout = JSON.parse((await this.request('GET', '_dash-layout')).text);
    this.callbacks = JSON.parse((await this.request('GET', '_dash-dependencies')).text);
    const walk = (node) => {
      if (Array.isArray(node)) return node.forEach(walk);
      if (!node || typeof node !== 'object' || !node.props) return undefined;
      for (const [prop, value] of Object.entries(node.props)) {
        if (typeof node.props.id === 'string' && prop !== 'children') this.values.set(`${node.props.id}.${prop}`, value);
      }
      return walk(node.props.children);
    };
    walk(layout);
  }

  // Calls the callback whose first output is `first` ("id.property") with the page's values.
  async call(first, changed = []) {
    const cb = this.callbacks.find((c) => c.output === first || c.output.startsWith(`..${first}...`) ||
      c.output === `..${first}..`);
    if (!cb) throw new Error(`no callback writes ${first}`);
    const item = ({ id, property }) => {
      const value = this.values.get(`${id}.${property}`);
      return value === undefined ? { id, property } : { id, property, value };
    };
    const body = { output: cb.output, inputs: cb.inputs.map(item), changedPropIds: changed };
    if (cb.state.length) body.state = cb.state.map(item);
    const start = process.hrtime.bigint();
    const answer = await this.request('POST', '_dash-update-component', body);
    this.stats.record(first, answer.status, Number(process.hrtime.bigint() - start) / 1e6, answer.text);
    if (answer.status === 200) {
      for (const [id, props] of Object.entries(JSON.parse(answer.text).response)) {
        for (const [prop, value] of Object.entries(props)) this.values.set(`${id}.${prop}`, value);
      }
    }
    return answer.status;
  }

  press(button) {
    this.values.set(`${button}.n_clicks`, (this.values.get(`${button}.n_clicks`) || 0) + 1);
    return [`${button}.n_clicks`];
  }

  // The values a visit leaves in the dropdowns the road reads.
  async fill(target, reference) {
    for (const first of ['preprocess-source-dropdown.options', 'preprocess-transform-dropdown.value',
      'profile-phenotype-dropdown.options', 'qc-data-source-dropdown.options', 'qc-samples-dropdown.options',
      'diff-data-source-dropdown.options', 'phenotype-dropdown.options']) await this.call(first);
    const phenotypes = (this.values.get('phenotype-dropdown.options') || []).map((o) => o.value);
    if (phenotypes.includes('Pathological_Status')) this.values.set('phenotype-dropdown.value', 'Pathological_Status');
    await this.call('target-groups-dropdown.options', ['phenotype-dropdown.value']);
    this.values.set('target-groups-dropdown.value', target);
    this.values.set('refer-groups-dropdown.value', reference);
  }

  // The other sections' choices, as the page-load chain fills them (first entries chosen).
  async fillSections() {
    for (const first of ['numeric-info-inter.data', 'annotation-source-dropdown.options', 'decomposition-data-source-dropdown.options',
      'decomposition-figure-phenotype-dropdown.options', 'clustering-source-dropdown.options',
      'clustering-phenotype-dropdown.options', 'assoc-data-source-dropdown.options', 'assoc-phenotype-dropdown.options',
      'assoc-target-phenotype-dropdown.options']) await this.call(first);
    // Samples chosen by a categorical phenotype, when there is one: its groups are offered.
    const categorical = (this.values.get('assoc-target-phenotype-dropdown.options') || [])
      .find((o) => String(o.value).endsWith('(Categorical)'));
    if (categorical) this.values.set('assoc-target-phenotype-dropdown.value', categorical.value);
    await this.call('assoc-target-groups-dropdown.options', ['assoc-target-phenotype-dropdown.value']);
    // The association choices a user makes: the first phenotype offered, its first group.
    for (const id of ['assoc-phenotype-dropdown', 'assoc-target-groups-dropdown']) {
      const offered = this.values.get(`${id}.options`) || [];
      if (this.values.get(`${id}.value`) == null && offered.length) this.values.set(`${id}.value`, offered[0].value);
    }
  }

  async road(whole) {
    await this.call('preprocess-figure.figure', this.press('preprocess-button'));
    await this.call('qc-corr-fig.figure', ['qc-data-source-dropdown.value']);
    const run = this.press('run-diff-button');
    await this.call('diff-inter.data', run);
    for (const first of ['diff-fig-source-dropdown.options', 'diff-gene-dropdown.options', 'diff-volcano-fig.figure',
      'diff-box-fig.figure']) await this.call(first, run);
    if (!whole) return;
    await this.call('annotation-id-datatable.data', ['annotation-source-dropdown.value']);
    const pca = this.press('run-decomposition-button');
    await this.call('decomposition-inter.data', pca);
    for (const first of ['decomposition-figure-source-dropdown.options', 'decomposition-figure-1.figure',
      'decomposition-figure-2.figure']) await this.call(first, pca);
    const clustering = this.press('run-feature-clustering-button');
    await this.call('feature-clustering-inter.data', clustering);
    await this.call('clustering-figure-1.figure', clustering);
    await this.call('feature-sets-inter.data', ['diff-inter.data']);
    await this.call('assoc-feature-set-dropdown.options', ['feature-sets-inter.data']);
    const assoc = this.press('run-assoc-button');
    await this.call('phenotype-feature-result-inter.data', assoc);
    for (const first of ['assoc-corr-fig.figure', 'assoc-roc-fig.figure']) await this.call(first, assoc);
  }
}

class Stats {
  constructor() { this.byStatus = new Map(); this.times = new Map(); this.requests = 0; this.failures = new Map(); this.retries = 0; }
  record(first, status, ms, text) {
    this.requests += 1;
    // The first failure of each callback, as its message.
    // A 200 may carry the section's error message line: that is a failure too.
    const message = status === 200 && text.includes('"role":"alert"');
    if (((status !== 200 && status !== 204) || message) && !this.failures.has(first)) {
      this.failures.set(first, `${message ? 'message' : status} ${((text.match(/<pre>([\s\S]*?)<\/pre>/) || [])[1] || text).slice(0, 300)}`);
    }
    this.byStatus.set(status, (this.byStatus.get(status) || 0) + 1);
    if (!this.times.has(first)) this.times.set(first, []);
    this.times.get(first).push(ms);
  }
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const mb = (kb) => (kb == null ? 'n/a' : `${(kb / 1024).toFixed(0)} MB`);

async function main() {
  const o = options(process.argv);
  const server = o.kalvora ? await startDemo(o.kalvora) : { url: o.url, pid: o.pid, stop: async () => {} };
  const before = memoryOf(server.pid);
  let peak = before.rss || 0;
  const sampler = setInterval(() => { peak = Math.max(peak, memoryOf(server.pid).rss || 0); }, 250);
  const stats = new Stats();
  const until = Date.now() + o.seconds * 1000;
  const started = Date.now();
  let roads = 0;
  let filled = 0;
  let loaded = null;  // memory once every client has its page filled, before the road
  try {
    await Promise.all(Array.from({ length: o.clients }, async () => {
      const client = new Client(server.url, stats);
      await client.load();
      await client.fill(o.target, o.reference);
      if (o.road === 'whole') await client.fillSections();
      if (++filled === o.clients) loaded = memoryOf(server.pid);
      while (filled < o.clients) await new Promise((resolve) => setTimeout(resolve, 50));
      for (let i = 0; o.iterations ? i < o.iterations : Date.now() < until; ++i) {
        await client.road(o.road === 'whole');
        roads += 1;
      }
      client.agent.destroy();
    }));
    const elapsed = (Date.now() - started) / 1000;
    await new Promise((resolve) => setTimeout(resolve, 3000));  // the server releases memory when idle
    clearInterval(sampler);
    const after = memoryOf(server.pid);
    console.log(`${o.clients} clients, ${elapsed.toFixed(1)} s, ${roads} roads, ${stats.requests} callback requests ` +
      `(${(stats.requests / elapsed).toFixed(1)}/s)`);
    console.log(`answers by status: ${[...stats.byStatus].map(([s, n]) => `${s}: ${n}`).join(', ')}; ` +
      `sent again on a new connection: ${stats.retries}`);
    for (const [first, failure] of stats.failures) console.log(`  first failure of ${first}: ${failure}`);
    for (const [first, times] of stats.times) {
      const sorted = [...times].sort((a, b) => a - b);
      console.log(`  ${first.padEnd(36)} n=${String(sorted.length).padStart(4)}  median ${quantile(sorted, 0.5).toFixed(0)} ms` +
        `  p95 ${quantile(sorted, 0.95).toFixed(0)} ms  max ${sorted[sorted.length - 1].toFixed(0)} ms`);
    }
    if (server.pid) {
      console.log(`server RSS: at start ${mb(before.rss)}, pages loaded ${mb(loaded && loaded.rss)}, ` +
        `peak sampled ${mb(peak)}, VmHWM ${mb(after.hwm)}, idle 3 s after ${mb(after.rss)}`);
    }
  } finally {
    clearInterval(sampler);
    await server.stop();
  }
}

// Run as a program; required, it lends its browser-like client to other measures.
if (require.main === module) main().catch((e) => { console.error(e); process.exit(1); });
module.exports = { Client, Stats, memoryOf, startServer };
