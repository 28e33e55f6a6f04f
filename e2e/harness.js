// Shared helpers for Kalvora's browser tests: start a server binary on a free port, open its
// page in headless Debian chromium through playwright-core, and keep what a test must check:
// console errors, page errors, and every request that tried to leave 127.0.0.1 (all blocked).
// A test written with `test` from here reports its own first failure, with the page's last
// screenshot, its console, its callbacks and the log of every server it started (evidence.js).
'use strict';

const { spawn } = require('node:child_process');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const net = require('node:net');
const path = require('node:path');
const { chromium } = require('playwright-core');
const budget = require('./budget');
const { test, keep, keepFile, ARTIFACTS } = require('./evidence');

const CHROMIUM = process.env.KALVORA_CHROMIUM || '/usr/bin/chromium';
const LAUNCH_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// The page an answer belonged to is gone: the browser closed, or the page was loaded again
// before the answer's body was read.
const goneError = (e) => /has been closed|Target closed|browser has disconnected|navigated away/i
  .test(String(e && e.message));

// Runs an event listener's promise so that the page going away under it (the browser closing, a
// reload) is nobody's failure, while anything else it throws is kept in `faults` for the test to
// check.
function guarded(promise, faults) {
  promise.catch((e) => { if (!goneError(e)) faults.push(String(e && e.stack || e)); });
}

// A promise awaited later, which may reject first when the page closes on another failure.
function awaitedLater(promise) {
  promise.catch(() => {});
  return promise;
}

// The gene-set service of a dashboard a test starts without naming one: a local port nobody
// listens on, so that no test asks the public service and every test meets it as offline,
// refused at once. Port 1 lies outside the range the system hands out to listeners and to
// outgoing connections: no other test's server takes it, and a connection to it cannot meet itself.
const NO_GENE_SET_SERVICE = 'http://127.0.0.1:1';

// `args` of kalvora's `demo` or `serve`, pointed at NO_GENE_SET_SERVICE unless they name a service.
function withoutGeneSetService(args) {
  const names = args.some((a) => a === '--enrichr-url' || a.startsWith('--enrichr-url='));
  return ['demo', 'serve'].includes(args[0]) && !names ? [...args, '--enrichr-url', NO_GENE_SET_SERVICE] : args;
}

// Starts `command args...` with "--port 0" added (unless args name a port), and for kalvora's
// `demo` and `serve` the local gene-set service above (unless args name one), waits until it
// prints the address it listens on, and returns {url, port, log(), stop()}.
async function startServer(command, args = [], { cwd, env, timeoutMs = budget.step } = {}) {
  const served = withoutGeneSetService(args);
  const fullArgs = served.includes('--port') ? served : [...served, '--port', '0'];
  const child = spawn(command, fullArgs, { cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  const collect = (chunk) => { output += chunk.toString(); };
  child.stdout.on('data', collect);
  child.stderr.on('data', collect);
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const log = () => output;
  keep('servers', { log });

  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`server did not start in ${timeoutMs} ms:\n${output}`)), timeoutMs);
    const look = () => {
      const m = output.match(/http:\/\/127\.0\.0\.1:(\d+)/);
      if (m) { clearTimeout(timer); resolve(`http://127.0.0.1:${m[1]}/`); }
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    exited.then(({ code }) => { clearTimeout(timer); reject(new Error(`server exited (${code}) before listening:\n${output}`)); });
  });
  return {
    url,
    port: Number(new URL(url).port),
    pid: child.pid,
    log,
    // Sends SIGINT, as Ctrl-C would, and resolves with how the process ended.
    async stop(timeoutMs2 = 10000) {
      if (child.exitCode !== null || child.signalCode !== null) return exited;
      child.kill('SIGINT');
      const killer = setTimeout(() => child.kill('SIGKILL'), timeoutMs2);
      const result = await exited;
      clearTimeout(killer);
      return result;
    },
  };
}

// Opens `url` in a fresh headless chromium profile, every wait and action of its page bounded by
// one step of the budget. Returns {page, context, consoleErrors, outsideRequests,
// screenshot(name), close()}; `consoleErrors` also receives what a listener of the page threw, and
// `screenshot(name)` keeps a view of the whole page, saved as <name>.png should the test fail.
async function openPage(url, { viewport = { width: 1200, height: 1000 } } = {}) {
  if (!fs.existsSync(CHROMIUM)) throw new Error(`chromium not found at ${CHROMIUM}`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-e2e-'));
  const context = await chromium.launchPersistentContext(profile, { executablePath: CHROMIUM, args: LAUNCH_ARGS, viewport });
  context.setDefaultTimeout(budget.step);
  const consoleErrors = [];
  const outsideRequests = [];
  const consoleLines = [];
  await context.route('**/*', (route) => {
    const target = new URL(route.request().url());
    if (target.hostname !== '127.0.0.1') {
      outsideRequests.push(target.href);
      return route.abort().catch(() => {});
    }
    return route.continue().catch(() => {});
  });
  const page = context.pages()[0] || await context.newPage();
  page.on('console', (msg) => {
    consoleLines.push(`${msg.type()}: ${msg.text()}`);
    if (msg.type() === 'error') consoleErrors.push(msg.text());
  });
  page.on('pageerror', (err) => { consoleLines.push(`pageerror: ${err}`); consoleErrors.push(String(err)); });
  page.kalvoraFaults = consoleErrors;
  let view = null;
  keep('pages', { console: consoleLines, url: () => page.url(), lastView: () => view });
  const lastView = async () => { view = await page.screenshot({ timeout: 5000 }).catch(() => null); };
  try {
    await page.goto(url);
  } catch (e) {
    await lastView();
    await context.close();
    throw e;
  }
  return {
    page,
    context,
    consoleErrors,
    outsideRequests,
    async screenshot(name) {
      keepFile(`${name}.png`, await page.screenshot({ fullPage: true }));
    },
    async close() {
      await lastView();
      await context.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Closes the open dropdown list, if any: a list left open takes the next click on the page to
// close itself, so a click on another dropdown would open nothing.
async function closeLists(page) {
  const open = '.dash-dropdown[data-state="open"]';
  if (await page.locator(open).count() === 0) return;
  await page.keyboard.press('Escape');
  await page.waitForFunction((selector) => !document.querySelector(selector), open);
}

// Opens the list of the dcc.Dropdown with this id (Dash 4: a button opening a listbox) and returns
// it, once it is open, to pick its options from.
async function openList(page, id) {
  await closeLists(page);
  await page.click(`#${id}`);
  const button = page.locator(`#${id}[data-state="open"]`);
  await button.waitFor();
  return page.locator(`[id="${await button.getAttribute('aria-controls')}"]`);
}

// Picks `label` in the dcc.Dropdown with this id, and closes its list.
async function pickDropdown(page, id, label) {
  const list = await openList(page, id);
  await list.locator('[role="option"]', { hasText: label }).first().click();
  await closeLists(page);
}

// Waits until the graph `id` shows at least `min` elements matching `inner` and returns how
// many it shows. The graph is kept scrolled into view: Dash 4 graphs draw a figure only once
// they are on screen, and a loading indicator may mount the graph anew while its callback runs.
async function drawn(page, id, inner, min = 1) {
  await page.waitForFunction(([graphId, sel, n]) => {
    const graph = document.getElementById(graphId);
    if (graph) graph.scrollIntoView({ block: 'center' });
    return document.querySelectorAll(sel).length >= n;
  }, [id, `#${id} ${inner}`, min], { polling: 250 }).catch(async (e) => {
    const seen = await page.locator(`#${id} ${inner}`).count().catch(() => '?');
    throw new Error(`"#${id} ${inner}" drew ${seen}, not at least ${min}: ${e.message.split('\n')[0]}`);
  });
  return page.locator(`#${id} ${inner}`).count();
}

// Keeps every callback answer of the page: {request, response} of each 200, and each failure
// (a status of 400 or more, an answer that cannot be read while the page is open, or, unless
// `alerts` is false, a message line reporting an error) as text.
function recordAnswers(page, { alerts = true } = {}) {
  const record = { answers: [], failures: [] };
  const calls = [];
  const waiting = new Map();
  keep('records', { calls, waiting });
  const isCallback = (r) => r.url().endsWith('/_dash-update-component');
  const described = (r) => {
    const { output, changedPropIds } = JSON.parse(r.postData() || '{}');
    return `${output} <- ${(changedPropIds || []).join(', ') || 'page load'}`;
  };
  page.on('request', (r) => { if (isCallback(r)) waiting.set(r, { since: Date.now(), call: described(r) }); });
  page.on('requestfinished', (r) => waiting.delete(r));
  page.on('requestfailed', (r) => { if (waiting.delete(r)) calls.push(`failed ${described(r)}: ${r.failure().errorText}`); });
  page.on('response', (r) => {
    if (!isCallback(r)) return;
    guarded((async () => {
      const request = r.request().postData() || '';
      calls.push(`${r.status()} ${described(r.request())}`);
      if (r.status() >= 400) record.failures.push(`${r.status()} ${request}`);
      if (r.status() !== 200) return;
      const response = (await r.json()).response;
      if (alerts && JSON.stringify(response).includes('"role":"alert"')) record.failures.push(`message ${JSON.stringify(response)}`);
      record.answers.push({ request, response });
    })(), record.failures);
  });
  return record;
}

// Whether a callback answer is that of a press of `button`, not of a call the page made itself.
const pressOf = (button) => (a) => a.request.includes(`"changedPropIds":["${button}.n_clicks"]`);

// The first answer from index `start` on that `match` accepts, waiting for it to arrive;
// `what` names it in the failure.
async function answerFrom(answers, start, match, what = 'a matching callback answer', timeout = budget.step) {
  const until = Date.now() + timeout;
  for (;;) {
    const found = answers.slice(start).find(match);
    if (found) return found;
    if (Date.now() > until) {
      const outputs = answers.slice(start).map((a) => Object.keys(a.response).join('+'));
      throw new Error(`${what} did not arrive in ${timeout} ms; answers since: ${outputs.join(', ') || 'none'}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
}

// Keeps, from the next page load on, the callback requests under way and the main thread's long
// tasks (over 50 ms), so that quiet() can tell when the page has finished: while the browser draws
// one level of figures it sends no request for the next, so quiet requests alone can look done
// too early. Returns the tracker quiet() takes; `answers` lists every callback answer
// ({output, status, bytes}: bytes as received, compressed or not).
async function watchPage(page) {
  await page.addInitScript(() => {
    window.kalvoraLongTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.kalvoraLongTasks.push({ start: e.startTime, duration: e.duration });
    }).observe({ type: 'longtask', buffered: true });
  });
  const tracker = { pending: 0, lastChange: Date.now(), answers: [] };
  const isCallback = (r) => r.url().endsWith('/_dash-update-component');
  page.on('request', (r) => { if (isCallback(r)) { tracker.pending++; tracker.lastChange = Date.now(); } });
  const done = (r) => { if (isCallback(r)) { tracker.pending--; tracker.lastChange = Date.now(); } };
  page.on('requestfailed', done);
  page.on('requestfinished', (r) => {
    done(r);
    if (!isCallback(r)) return;
    guarded((async () => {
      const response = await r.response();
      const sizes = await r.sizes().catch(() => ({ responseBodySize: 0 }));
      const output = JSON.parse(r.postData() || '{}').output || '';
      tracker.answers.push({ output, status: response ? response.status() : 0, bytes: sizes.responseBodySize });
    })(), page.kalvoraFaults || []);
  });
  return tracker;
}

// The main thread's long tasks since the page loaded: [{start, duration}] in the page's clock.
function longTasks(page) {
  return page.evaluate(() => window.kalvoraLongTasks || []);
}

// Resolves, once no callback has been under way and no long task has run for `quietMs`, with the
// time (Date.now()) the page went quiet.
async function quiet(page, tracker, quietMs = 2000, timeout = budget.step) {
  const until = Date.now() + timeout;
  for (;;) {
    const lastTask = await page.evaluate(() => {
      const end = Math.max(0, ...(window.kalvoraLongTasks || []).map((t) => t.start + t.duration));
      return end ? Date.now() - performance.now() + end : 0;
    });
    const last = Math.max(tracker.lastChange, lastTask);
    if (tracker.pending === 0 && Date.now() - last >= quietMs) return last;
    if (Date.now() > until) throw new Error(`the page is still busy after ${timeout} ms (${tracker.pending} callbacks under way)`);
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}

// Holds in the browser the next callback request whose body `match` accepts until `release()` is
// called: `whole` holds the request before it reaches the server, otherwise the server computes
// it and its answer is held. `held` resolves once the request is caught (and, for an answer, once
// the server has given it). `stop()` takes the route away and fails on what the held route threw.
async function holdNext(page, match, { whole = true } = {}) {
  let release;
  const released = new Promise((resolve) => { release = resolve; });
  let caught;
  const held = new Promise((resolve) => { caught = resolve; });
  let done = false;
  const serve = async (route) => {
    const body = route.request().postData() || '';
    if (done || !match(body)) return route.fallback();
    done = true;
    if (whole) {
      caught();
      await released;
      return route.fallback();
    }
    const response = await route.fetch();
    caught();
    await released;
    return route.fulfill({ response });
  };
  // A route still held when the page closes on another failure is that failure's, not its own:
  // what it throws then is kept for stop() to check while the page is open.
  const faults = [];
  const handler = (route) => serve(route).catch((e) => { faults.push(String(e && e.stack || e)); });
  await page.route('**/_dash-update-component', handler);
  return {
    held,
    release: () => release(),
    async stop() {
      await page.unroute('**/_dash-update-component', handler);
      assert.deepStrictEqual(faults, [], 'the held route');
    },
  };
}

// A port nobody listens on now, for servers that are told their port.
function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Serves a fresh demo project (`kalvora demo DIR ...args`), opens the dashboard, records its
// callback answers and runs `body({ page, browser, answers, record, demo, folder })` (`record` as
// recordAnswers gives it; `folder` the test's own, holding the demo). Then no callback may have
// failed (nor reported an error, unless `alerts` is false), the console must be clean, no request
// may have left 127.0.0.1, and the server must stop cleanly. `kalvora` is the server binary
// (KALVORA_E2E_KALVORA unless given), started with `env` besides the test's.
async function onDemo(name, body, { args = [], alerts = true, kalvora = process.env.KALVORA_E2E_KALVORA, env } = {}) {
  assert.ok(kalvora, 'KALVORA_E2E_KALVORA names the kalvora binary');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `kalvora-e2e-${name}-`));
  const demo = path.join(folder, 'demo');
  const app = await startServer(kalvora, ['demo', demo, ...args, '--port', String(await freePort())],
    { env: typeof env === 'function' ? env(folder) : env });
  let browser;
  let ended;
  try {
    browser = await openPage(app.url, { viewport: { width: 1400, height: 1000 } });
    const record = recordAnswers(browser.page, { alerts });
    await body({ page: browser.page, browser, answers: record.answers, record, demo, folder });
    assertCleanPage(record, browser);
  } finally {
    ended = await closeServed(browser, app, folder);
  }
  assert.strictEqual(ended.code, 0, `server stopped with ${JSON.stringify(ended)}\n${app.log()}`);
}

// What every page of a test must end with: no callback failed (as recordAnswers keeps them), a
// clean console, and no request that tried to leave 127.0.0.1.
function assertCleanPage(record, browser) {
  assert.deepStrictEqual(record.failures, [], 'no callback may fail');
  assert.deepStrictEqual(browser.consoleErrors, []);
  assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
}

// Closes the test's browser (if it opened one), stops its server and removes its folder;
// resolves with how the server ended.
async function closeServed(browser, app, folder) {
  if (browser) await browser.close();
  const ended = await app.stop();
  fs.rmSync(folder, { recursive: true, force: true });
  return ended;
}

// "Refresh Preprocess" pressed on `source` with Log2, once its matrix is drawn.
async function log2(page, answers, source) {
  await page.locator('#preprocess-source-dropdown').scrollIntoViewIfNeeded();
  let start = answers.length;
  await pickDropdown(page, 'preprocess-source-dropdown', source);
  await answerFrom(answers, start, (a) => a.response['preprocess-figure'] && a.request.includes(`"value":"${source}"`),
    `the preprocessing figure of ${source}`);
  // The source's stored settings fill the controls first.
  await answerFrom(answers, start, (a) => a.response['preprocess-transform-dropdown'], `the settings of ${source}`);
  await pickDropdown(page, 'preprocess-transform-dropdown', 'Log2');
  start = answers.length;
  await page.click('#preprocess-button');
  await answerFrom(answers, start, (a) => pressOf('preprocess-button')(a) && a.response['preprocess-figure'], 'the press');
}

// The value of text input `id` once it reads `value`, or what it reads when the step's wait ends.
async function inputReads(page, id, value) {
  await page.waitForFunction(([input, wanted]) => document.getElementById(input).value === wanted, [id, value],
    { polling: 250 }).catch(() => {});
  return page.inputValue(`#${id}`);
}

// The text the dropdown `id` shows once it holds `label`, or what it shows when the step's wait ends.
async function dropdownShows(page, id, label) {
  await page.waitForFunction(([dropdown, wanted]) => document.getElementById(dropdown).innerText.includes(wanted),
    [id, label], { polling: 250 }).catch(() => {});
  return page.locator(`#${id}`).innerText();
}

module.exports = {
  test, budget, startServer, openPage, openList, closeLists, pickDropdown, drawn, recordAnswers, answerFrom, pressOf, awaitedLater, freePort,
  onDemo, assertCleanPage, closeServed, watchPage, longTasks, quiet, holdNext, log2, inputReads, dropdownShows, keepFile,
  CHROMIUM, ARTIFACTS,
};
