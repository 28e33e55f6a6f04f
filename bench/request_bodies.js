#!/usr/bin/env node
// What large request bodies cost the server: serves a project, sends N callback requests at once
// whose one value is made large, and prints for each N the answers (status, bytes, seconds), the
// server's peak resident memory (VmHWM) against its memory before, per byte of body, and its
// resident memory once idle after them. A fresh server for each N. Nothing is asserted; node's
// standard library only.
//
//   node bench/request_bodies.js --kalvora build/app/kalvora --paths "$(cat DIR.paths)" \
//       [--mb 60] [--at-once 1,4] [--shape list|text|options] \
//       [--output loading-output-phenotype-feature-1.children@choices] [--value numeric-info-inter.data] \
//       [--max-request-mb N]
// --output names the callback by one of its outputs; --value the input or state made large:
// one text (text), a list of short texts (list), or a list of {label, value} options (options);
// --max-request-mb is handed to the server (its own default otherwise).
'use strict';

const http = require('node:http');
const { memoryOf, startServer } = require('./load_main_road.js');

function options(argv) {
  const o = { mb: '60', 'at-once': '1,4', shape: 'list',
    output: 'loading-output-phenotype-feature-1.children@choices', value: 'numeric-info-inter.data' };
  for (let i = 2; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in o) && !['kalvora', 'paths', 'max-request-mb'].includes(key)) throw new Error(`unknown option ${argv[i]}`);
    o[key] = argv[i + 1];
  }
  if (!o.kalvora || !o.paths) throw new Error('give --kalvora BIN --paths TEXT');
  return o;
}

function request(url, method, body) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const headers = body ? { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) } : {};
    // A connection of its own: the server lets go of one kept alive while the body is made.
    let answered = false;
    const req = http.request(url, { method, headers, agent: false }, (res) => {
      answered = true;
      let bytes = 0;
      const chunks = [];
      res.on('data', (c) => { bytes += c.length; if (chunks.length < 4) chunks.push(c); });
      res.on('end', () => resolve({ status: res.statusCode, bytes, text: Buffer.concat(chunks).toString(),
        seconds: Number(process.hrtime.bigint() - start) / 1e9 }));
    });
    // A body refused before it is read may be cut short by the server: its answer came all the same.
    req.on('error', (e) => (answered ? undefined : reject(e)));
    req.end(body);
  });
}

// A JSON value of about `bytes` bytes of the given shape.
function largeValue(shape, bytes) {
  if (shape === 'text') return JSON.stringify('x'.repeat(bytes - 2));
  const item = (i) => `feature_${String(i).padStart(8, '0')}`;
  const one = shape === 'list' ? (i) => JSON.stringify(item(i)) : (i) => JSON.stringify({ label: item(i), value: item(i) });
  const parts = [];
  let size = 2;
  for (let i = 0; size < bytes; ++i) {
    const text = one(i);
    parts.push(text);
    size += text.length + 1;
  }
  return `[${parts.join(',')}]`;
}

// The request body of the callback writing `output`, every value null but the project's paths and
// `value`, which holds `large` (JSON text).
function body(callback, paths, value, large) {
  const item = (d) => {
    const idProp = `${d.id}.${d.property}`;
    if (idProp === value) return `{"id":${JSON.stringify(d.id)},"property":${JSON.stringify(d.property)},"value":${large}}`;
    return JSON.stringify({ id: d.id, property: d.property, value: d.id === 'Paths' ? paths : null });
  };
  const outputs = callback.output.replace(/^\.\.|\.\.$/g, '').split('...').map((o) => {
    const at = o.lastIndexOf('.', o.includes('@') ? o.indexOf('@') : o.length);
    return { id: o.slice(0, at), property: o.slice(at + 1) };
  });
  return `{"output":${JSON.stringify(callback.output)},"outputs":${JSON.stringify(outputs)},` +
    `"inputs":[${callback.inputs.map(item).join(',')}],"changedPropIds":[],` +
    `"state":[${callback.state.map(item).join(',')}]}`;
}

async function measure(o, atOnce) {
  const cap = o['max-request-mb'] ? ['--max-request-mb', o['max-request-mb']] : [];
  const app = await startServer(o.kalvora, ['serve', '--paths', o.paths, ...cap]);
  try {
    const all = await new Promise((resolve, reject) => {
      http.get(`${app.url}_dash-dependencies`, { agent: false }, (res) => {
        let t = '';
        res.on('data', (c) => { t += c; });
        res.on('end', () => resolve(JSON.parse(t)));
      }).on('error', reject);
    });
    const callback = all.find((c) => c.output.split('...').some((x) => x.replace(/^\.\./, '').replace(/\.\.$/, '') === o.output));
    if (!callback) throw new Error(`no callback writes ${o.output}`);
    // Encoded once for every request, so the client keeps up with the server.
    const text = Buffer.from(body(callback, o.paths, o.value, largeValue(o.shape, Number(o.mb) * 2 ** 20)));
    const before = memoryOf(app.pid);
    const answers = await Promise.all(Array.from({ length: atOnce }, () =>
      request(`${app.url}_dash-update-component`, 'POST', text)));
    const peak = memoryOf(app.pid);
    await new Promise((r) => setTimeout(r, 3000));
    const idle = memoryOf(app.pid);
    const mb = (kb) => `${(kb / 1024).toFixed(0)} MB`;
    const perByte = ((peak.hwm - before.rss) * 1024) / (text.length * atOnce);
    console.log(`${atOnce} at once, ${(text.length / 2 ** 20).toFixed(1)} MB each: ` +
      answers.map((a) => `${a.status} (${a.bytes} bytes, ${a.seconds.toFixed(1)} s)`).join(', '));
    console.log(`  before ${mb(before.rss)}, peak ${mb(peak.hwm)} (${perByte.toFixed(1)} bytes per body byte), ` +
      `idle 3 s after ${mb(idle.rss)}`);
    for (const a of answers.filter((x) => x.status !== 200 && x.status !== 204).slice(0, 1))
      console.log(`  ${a.text.slice(0, 200).replace(/\s+/g, ' ')}`);
  } finally {
    await app.stop();
  }
}

async function main() {
  const o = options(process.argv);
  for (const n of o['at-once'].split(',').map(Number)) await measure(o, n);
}

main().catch((e) => { console.error(e); process.exit(1); });
