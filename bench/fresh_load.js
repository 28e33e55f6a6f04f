#!/usr/bin/env node
// What a first page load of a fresh project costs: serves the project with `kalvora serve
// --paths`, opens the page in headless chromium and waits until no callback has been asked for
// a while; then prints each callback's answer time (first output), the time to the last answer,
// the server's peak RSS and the result folders the load wrote. Nothing is asserted.
//
//   build/bench/make_project DIR 1000 50000 > DIR.paths
//   node bench/fresh_load.js build/app/kalvora "$(cat DIR.paths)" [QUIET_SECONDS]
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { startServer, openPage } = require('../e2e/harness.js');

function peakRssMiB(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(/^VmHWM:\s+(\d+) kB/m)[1]) / 1024;
}

async function main() {
  const [kalvora, paths, quiet = '10'] = process.argv.slice(2);
  if (!kalvora || !paths) throw new Error('usage: fresh_load.js KALVORA PATHS_TEXT [QUIET_SECONDS]');
  const outDir = paths.split('\t').find((e) => e.startsWith('OutDir=')).slice('OutDir='.length);
  const app = await startServer(kalvora, ['serve', '--paths', paths], { timeoutMs: 120000 });
  const browser = await openPage(app.url);
  const asked = new Map();
  const answered = [];
  let last = Date.now();
  browser.page.on('request', (r) => {
    if (!r.url().endsWith('/_dash-update-component')) return;
    asked.set(r, { output: JSON.parse(r.postData()).output, at: Date.now() });
    last = Date.now();
  });
  browser.page.on('requestfinished', (r) => {
    const a = asked.get(r);
    if (!a) return;
    asked.delete(r);
    answered.push({ output: a.output, seconds: (Date.now() - a.at) / 1000 });
    last = Date.now();
  });
  const start = Date.now();
  await browser.page.goto(app.url, { timeout: 0 });
  while (asked.size > 0 || Date.now() - last < Number(quiet) * 1000) await new Promise((r) => setTimeout(r, 250));
  const total = (last - start) / 1000;
  answered.sort((a, b) => b.seconds - a.seconds);
  for (const a of answered) if (a.seconds >= 0.1) console.log(`${a.seconds.toFixed(2)} s  ${a.output.slice(0, 100)}`);
  console.log(`${answered.length} callback answers, the last ${total.toFixed(1)} s after the page was asked for; ` +
    `server peak RSS ${peakRssMiB(app.pid).toFixed(0)} MiB`);
  console.log(`written: ${fs.readdirSync(outDir).map((d) => path.join(d, '')).join(' ')}`);
  await browser.close();
  await app.stop();
}

main().catch((e) => { console.error(e); process.exit(1); });
