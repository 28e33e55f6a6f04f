// A measure, not a check of speed: how long the dashboard takes to be ready and to answer a
// preprocess click on generated projects of real sizes, and how large the answers and the
// server's memory grow. Each size is written by the make_project tool, served with `kalvora
// serve`, and driven in the browser; the figures are printed and kept in
// e2e/artifacts/page_measure.json. Sizes: KALVORA_E2E_MEASURE_SIZES ("128x12625,1000x50000").
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startServer, openPage, pickDropdown, ARTIFACTS } = require('../harness');

const kalvora = process.env.KALVORA_E2E_KALVORA;
const makeProject = process.env.KALVORA_E2E_MAKE_PROJECT;
const sizes = (process.env.KALVORA_E2E_MEASURE_SIZES || '128x12625,1000x50000').split(',').filter(Boolean);

function peakRss(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number((status.match(new RegExp(`${key}:\\s+(\\d+)`)) || [0, 0])[1]);
  return { peakMB: Math.round(kb('VmHWM') / 1024), nowMB: Math.round(kb('VmRSS') / 1024) };
}

// Resolves once no callback request has been under way for `quietMs`.
function settled(tracker, quietMs = 750, timeout = 600000) {
  return new Promise((resolve, reject) => {
    const until = Date.now() + timeout;
    const look = () => {
      if (tracker.pending === 0 && Date.now() - tracker.lastChange >= quietMs) return resolve(tracker.lastChange);
      if (Date.now() > until) return reject(new Error('callbacks still running'));
      setTimeout(look, 100);
    };
    look();
  });
}

function track(page) {
  const tracker = { pending: 0, lastChange: Date.now(), answers: [] };
  const isCallback = (r) => r.url().endsWith('/_dash-update-component');
  page.on('request', (r) => { if (isCallback(r)) { tracker.pending++; tracker.lastChange = Date.now(); } });
  const done = (r) => { if (isCallback(r)) { tracker.pending--; tracker.lastChange = Date.now(); } };
  page.on('requestfailed', done);
  page.on('requestfinished', async (r) => {
    done(r);
    if (!isCallback(r)) return;
    const response = await r.response();
    const sizes = await r.sizes().catch(() => ({ responseBodySize: 0 }));
    const output = (JSON.parse(r.postData() || '{}').output || '');
    tracker.answers.push({ output, status: response.status(), bytes: sizes.responseBodySize, at: Date.now() });
  });
  return tracker;
}

for (const size of sizes) {
  const [samples, features] = size.split('x').map(Number);
  test(`page measure on a generated ${size} project`, { timeout: 1800000 }, async () => {
    assert.ok(kalvora && makeProject, 'KALVORA_E2E_KALVORA and KALVORA_E2E_MAKE_PROJECT name the programs');
    const folder = fs.mkdtempSync(path.join(os.tmpdir(), `kalvora-measure-${size}-`));
    const paths = execFileSync(makeProject, [folder, String(samples), String(features)], { encoding: 'utf8' }).trim();
    const app = await startServer(kalvora, ['serve', '--paths', paths], { timeoutMs: 120000 });
    let browser;
    try {
      browser = await openPage('about:blank', { viewport: { width: 1400, height: 1000 } });
      const { page } = browser;
      const tracker = track(page);
      const start = Date.now();
      await page.goto(app.url);
      await page.waitForSelector('#preprocess-figure .boxlayer path.box', { timeout: 600000 });
      const ready = (await settled(tracker)) - start;
      const loadRss = peakRss(app.pid);

      await pickDropdown(page, 'preprocess-transform-dropdown', 'NA');
      const clicked = Date.now();
      const before = tracker.answers.length;
      await page.click('#preprocess-button');
      await page.waitForFunction(() => document.title === 'Kalvora Dashboard', null, { timeout: 600000 });
      const click = (await settled(tracker)) - clicked;
      const figure = tracker.answers.slice(before).find((a) => a.output.includes('preprocess-figure.figure'));

      const result = {
        size, readyMs: ready, preprocessClickMs: click,
        preprocessFigureBytes: figure ? figure.bytes : null,
        largestAnswerBytes: Math.max(...tracker.answers.map((a) => a.bytes)),
        failedCallbacks: tracker.answers.filter((a) => a.status >= 400).map((a) => `${a.status} ${a.output}`),
        serverAfterLoad: loadRss, serverAtEnd: peakRss(app.pid),
      };
      console.log(JSON.stringify(result));
      fs.mkdirSync(ARTIFACTS, { recursive: true });
      const file = path.join(ARTIFACTS, 'page_measure.json');
      const all = fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : {};
      all[size] = result;
      fs.writeFileSync(file, JSON.stringify(all, null, 2));
      await browser.screenshot(`page_measure_${size}`);
      assert.deepStrictEqual(result.failedCallbacks, []);
    } finally {
      if (browser) await browser.close();
      await app.stop();
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });
}
