// What `kalvora demo` (and so `serve`) does with its serving options, seen from outside: a
// port in use ends it with a clear message, a host beyond this machine is served with a
// warning, and --max-request-mb caps request bodies. No browser: node's test runner only.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const kalvora = process.env.KALVORA_BIN;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-serve-options-'));
test.after(() => fs.rmSync(work, { recursive: true, force: true }));

// Runs `kalvora demo` with `args`; resolves once it listens ({port, log(), stop()}) or has
// ended ({code, log()}).
function demo(name, args) {
  const child = spawn(kalvora, ['demo', path.join(work, name), ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  return new Promise((resolve) => {
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const m = log.match(/serving on http:\/\/[^:]+:(\d+)\//);
      if (m) {
        resolve({
          port: Number(m[1]),
          log: () => log,
          stop: () => new Promise((done) => { child.on('exit', done); child.kill('SIGINT'); }),
        });
      }
    });
    child.on('exit', (code) => resolve({ code, log: () => log }));
  });
}

test('a port in use is an error; request bodies are capped', { timeout: 240000 }, async () => {
  assert.ok(kalvora, 'KALVORA_BIN names the kalvora executable');
  const first = await demo('first', ['--port', '0', '--max-request-mb', '1']);
  assert.ok(first.port, first.log());
  try {
    const second = await demo('second', ['--port', String(first.port)]);
    if (second.stop) await second.stop();
    assert.strictEqual(second.port, undefined, 'a second server on the same port must not start');
    assert.ok(second.code !== 0 && second.code !== null, `exit code ${second.code}`);
    assert.match(second.log(), new RegExp(`port ${first.port} is already in use; --port picks another`));

    const post = (bytes) => fetch(`http://127.0.0.1:${first.port}/_dash-update-component`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: `"${'x'.repeat(bytes)}"`,
    });
    assert.strictEqual((await post(2 << 20)).status, 413);
    assert.strictEqual((await post(1000)).status, 400, 'a small body is read (and refused as no callback)');
  } finally {
    await first.stop();
  }
});

test('a host beyond this machine is served with a warning', { timeout: 240000 }, async () => {
  const open = await demo('open', ['--host', '0.0.0.0', '--port', '0']);
  try {
    assert.ok(open.port, open.log());
    assert.match(open.log(), /warning: listening on 0\.0\.0\.0.*no login/s);
  } finally {
    await open.stop();
  }
  const local = await demo('local', ['--port', '0']);
  try {
    assert.doesNotMatch(local.log(), /warning/);
  } finally {
    await local.stop();
  }
});
