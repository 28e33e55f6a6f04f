// SIGTERM (or Ctrl-C) ends the server promptly whatever it computes: a callback that asks for
// the stop request gives up at once and is not reported as an error; one that never asks is
// not waited for beyond a moment. The web layer's test application (tests/web/e2e_app) with its
// long callbacks; no browser: node's test runner only.
'use strict';

const test = require('node:test');
const budget = require('../budget');
const assert = require('node:assert');
const { spawn } = require('node:child_process');

const app = process.env.KALVORA_E2E_WEB_APP;

// Starts the application; resolves with {port, exited (a promise of {code, ms since kill()}),
// kill(signal), log()} once it listens.
function start() {
  const child = spawn(app, ['--port', '0', '--long-callbacks'], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  let killedAt = 0;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, ms: Date.now() - killedAt })));
  return new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const m = log.match(/listening on http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) resolve({ port: Number(m[1]), exited, log: () => log, kill: (signal) => { killedAt = Date.now(); child.kill(signal); } });
    });
    exited.then(({ code }) => reject(new Error(`exited (${code}) before listening:\n${log}`)));
  });
}

// Sends the long callback; resolves with its status, or the network error that ended it.
function compute(port, seconds, checks) {
  const body = JSON.stringify({
    output: 'compute-out.children',
    inputs: [{ id: 'compute-seconds', property: 'value', value: seconds }],
    state: [{ id: 'compute-checks', property: 'value', value: checks }],
  });
  return fetch(`http://127.0.0.1:${port}/_dash-update-component`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body,
  }).then((r) => r.status, (e) => `network: ${e.cause ? e.cause.code : e.message}`);
}

for (const [signal, checks] of [['SIGTERM', true], ['SIGINT', true], ['SIGTERM', false]]) {
  test(`${signal} during a callback that ${checks ? 'asks for' : 'never asks for'} the stop request`, { timeout: budget.test }, async () => {
    assert.ok(app, 'KALVORA_E2E_WEB_APP names the test application');
    const server = await start();
    // Two minutes of computing, as a clustering of a large matrix takes.
    const answer = compute(server.port, 120, checks);
    while (!/computing/.test(server.log())) await new Promise((r) => setTimeout(r, 20));
    await new Promise((r) => setTimeout(r, 300));
    server.kill(signal);
    const ended = await server.exited;
    console.log(`${signal}, ${checks ? 'asking' : 'not asking'}: ended ${ended.ms} ms after the signal`);
    assert.strictEqual(ended.code, 0, server.log());
    if (checks) {
      // Well inside the two seconds promised: the loop gives up at its next step.
      assert.ok(ended.ms < 2000, `${ended.ms} ms`);
      assert.match(server.log(), /callback stopped updating compute-out\.children: the server is stopping/);
      assert.doesNotMatch(server.log(), /without waiting|error/);
    } else {
      // Not waited for beyond a moment; the bound is loose, only a stall would pass it.
      assert.ok(ended.ms < 5000, `${ended.ms} ms`);
      assert.match(server.log(), /stopped without waiting for 1 answer still being computed/);
    }
    // The page is told nothing: the answer never came (no error status to show).
    assert.match(String(await answer), /^network/);
  });
}
