// What `kalvora demo` (and so `serve`) does with its serving options, seen from outside: a
// port in use ends it with a clear message, a host beyond this machine is served with a
// warning, --max-request-mb caps request bodies, --clustering-memory-mb the clustering's memory,
// and a project is served by one process at a time, through a lock file that is never followed
// elsewhere. No browser: node's test runner only.
'use strict';

const test = require('node:test');
const budget = require('../budget');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const kalvora = process.env.KALVORA_BIN;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-serve-options-'));
test.after(() => fs.rmSync(work, { recursive: true, force: true }));

// Runs `kalvora demo` with `args` (or `kalvora` with `command`); resolves once it listens
// ({port, pid, log(), stop()}) or has ended ({code, log()}).
function demo(name, args, command = ['demo', path.join(work, name)]) {
  const child = spawn(kalvora, [...command, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  return new Promise((resolve) => {
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const m = log.match(/serving on http:\/\/[^:]+:(\d+)\//);
      if (m) {
        resolve({
          port: Number(m[1]),
          pid: child.pid,
          log: () => log,
          stop: () => new Promise((done) => { child.on('exit', done); child.kill('SIGINT'); }),
        });
      }
    });
    // Once its output has been read to the end: at its exit, the last lines may still be on their way.
    child.on('close', (code) => resolve({ code, log: () => log }));
  });
}

test('a port in use is an error; request bodies are capped', { timeout: budget.test }, async () => {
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

// A project of 64 samples by 5,000 complete features: its clustering needs, even in its leanest
// way, the centroids of 2,501 clusters over 64 samples (1.3 MB). Returns its project-paths text.
function clusteringProject(folder) {
  fs.mkdirSync(path.join(folder, 'output'), { recursive: true });
  const samples = Array.from({ length: 64 }, (_, s) => `S${s + 1}`);
  const features = Array.from({ length: 5000 }, (_, f) => `G${f + 1}`);
  let seed = 1;
  const value = () => ((seed = (seed * 48271) % 2147483647) / 2147483647).toFixed(6);
  fs.writeFileSync(path.join(folder, 'info.txt'),
    ['SampleID\tPathological_Status', ...samples.map((s, i) => `${s}\t${i % 2 ? 'Tumor' : 'Normal'}`)].join('\n') + '\n');
  fs.writeFileSync(path.join(folder, 'protein.txt'),
    [['SampleID', ...features].join('\t'), ...samples.map((s) => [s, ...features.map(value)].join('\t'))].join('\n') + '\n');
  return `OutDir=${path.join(folder, 'output')}\tMeta=${path.join(folder, 'info.txt')}\tProtein=${path.join(folder, 'protein.txt')}`;
}

test('--clustering-memory-mb limits the clustering, and its refusal names the limit', { timeout: budget.test }, async () => {
  const paths = clusteringProject(path.join(work, 'clustered'));
  const server = await demo('', ['--port', '0', '--clustering-memory-mb', '1'], ['serve', '--paths', paths]);
  assert.ok(server.port, server.log());
  try {
    const call = (body) => fetch(`http://127.0.0.1:${server.port}/_dash-update-component`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body),
    });
    const value = (id, property, v) => ({ id, property, value: v });
    // The page's first request preprocesses the source; then a press of the clustering's button.
    const loaded = await call({
      output: '..preprocess-source-dropdown.options...preprocess-source-dropdown.value...loading-output-preprocess-distribution.children..',
      inputs: [value('Paths', 'data', paths), value('preprocess-button', 'n_clicks', 0)],
      state: [value('preprocess-source-dropdown', 'value', 'NA')],
      changedPropIds: [],
    });
    assert.strictEqual(loaded.status, 200, await loaded.text());
    const pressed = await call({
      output: '..feature-clustering-inter.data...clustering-figure-source.options...clustering-figure-source.value...loading-output-feature-clustering.children..',
      inputs: [value('run-feature-clustering-button', 'n_clicks', 1),
        value('clustering-source-dropdown', 'options', [{ label: 'Protein', value: 'Protein' }])],
      state: [value('clustering-number-input', 'value', 4), value('clustering-source-dropdown', 'value', ['Protein']),
        value('clustering-phenotype-dropdown', 'value', 'Pathological_Status'), value('Paths', 'data', paths)],
      changedPropIds: ['run-feature-clustering-button.n_clicks'],
    });
    const answer = await pressed.text();
    assert.ok(answer.includes('clustering 5000 features over 64 samples does not fit in the memory limit of 1 MB ' +
      '(--clustering-memory-mb).'), `${pressed.status}: ${answer}`);
  } finally {
    await server.stop();
  }
});

test('a host beyond this machine is served with a warning', { timeout: budget.test }, async () => {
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

test('one project, one server: a second one on its output folder does not start', { timeout: budget.test }, async () => {
  const first = await demo('shared', ['--port', '0']);
  assert.ok(first.port, first.log());
  const busy = new RegExp(`another kalvora process serves this project: pid ${first.pid}\\b`);
  try {
    const folder = path.join(work, 'shared');
    const serve = ['serve', '--out-dir', path.join(folder, 'output'), '--meta',
      path.join(folder, 'clinical_information3.txt'), '--source', `Protein=${path.join(folder, 'protein_log2r_20210811.txt')}`];
    for (const [what, second] of [['demo', await demo('shared', ['--port', '0'])], ['serve', await demo('', ['--port', '0'], serve)]]) {
      if (second.stop) await second.stop();
      assert.strictEqual(second.port, undefined, `a second server (${what}) started on the same project`);
      assert.strictEqual(second.code, 1, `${what}: ${second.log()}`);
      assert.match(second.log(), busy, what);
    }
    assert.strictEqual((await fetch(`http://127.0.0.1:${first.port}/_dash-layout`)).status, 200, 'the first still serves');
  } finally {
    await first.stop();
  }
  // Once the first has gone, the project is free again.
  const again = await demo('shared', ['--port', '0']);
  assert.ok(again.port, again.log());
  await again.stop();
});

test('a lock file that is not a regular file of its own is refused, and what a link names is left alone', { timeout: budget.test }, async () => {
  const folder = path.join(work, 'linked');
  const victim = path.join(work, 'victim.txt');
  fs.mkdirSync(path.join(folder, 'output'), { recursive: true });
  fs.writeFileSync(victim, 'not a pid\n');
  const lock = path.join(folder, 'output', '.kalvora.lock');
  const symbolic = `${lock} is a symbolic link, not a regular file; remove it`;
  for (const [what, put, said] of [['a symbolic link', () => fs.symlinkSync(victim, lock), symbolic],
    ['a dangling symbolic link', () => fs.symlinkSync(path.join(work, 'nothing.txt'), lock), symbolic],
    ['a folder', () => fs.mkdirSync(lock), `${lock} is a folder, not a regular file; remove it`],
    ['a hard link', () => fs.linkSync(victim, lock), `${lock} is a hard link, a file with another name elsewhere; remove it`]]) {
    put();
    const refused = await demo('linked', ['--port', '0']);
    if (refused.stop) await refused.stop();
    assert.strictEqual(refused.port, undefined, `${what}: the server started`);
    assert.strictEqual(refused.code, 1, `${what}: ${refused.log()}`);
    assert.ok(refused.log().includes(said), `${what}: ${refused.log()}`);
    fs.rmSync(lock, { recursive: true });
  }
  assert.strictEqual(fs.readFileSync(victim, 'utf8'), 'not a pid\n');
  assert.ok(!fs.existsSync(path.join(work, 'nothing.txt')), 'a file made where a dangling link points');
});
