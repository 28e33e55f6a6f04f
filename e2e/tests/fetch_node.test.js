// The Node.js e2e/fetch-node.sh gives the tests, on machines whose own node is older than 20 or
// not: the system's when it is new enough, the pinned build on x86_64 only after its tarball
// matched the lock, kept for the next call, and on any other machine a refusal naming what is
// needed. The registry and the machine are stand-ins: `npm` hands over a tarball of the test's
// own, `uname` names the machine, `node` answers as the version it plays. No browser: node's test
// runner only.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const script = path.join(__dirname, '..', 'fetch-node.sh');
const pinned = fs.readFileSync(path.join(__dirname, '..', 'node.lock'), 'utf8').split('\n')
  .find((line) => line.trim() && !line.startsWith('#')).trim().split(/\s+/);
const [name, version] = pinned;

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-fetch-node-'));
test.after(() => fs.rmSync(work, { recursive: true, force: true }));

function executable(file, text) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text, { mode: 0o755 });
}

// A node that answers as version `v` does: its version, and the major number fetch-node.sh asks.
const nodeScript = (v) => `#!/bin/sh\ncase "$1" in --version) echo v${v} ;; -e) printf ${v.split('.')[0]} ;; esac\n`;

// The tarball the stand-in registry hands over: the package's layout, a node of the pinned
// version unless `plays` says otherwise. Returns its integrity as npm writes it.
function tarball(file, plays = version) {
  const dir = fs.mkdtempSync(path.join(work, 'pkg-'));
  executable(path.join(dir, 'package', 'bin', 'node'), nodeScript(plays));
  fs.writeFileSync(path.join(dir, 'package', 'LICENSE'), 'license\n');
  execFileSync('tar', ['czf', file, '-C', dir, 'package']);
  return `sha512-${crypto.createHash('sha512').update(fs.readFileSync(file)).digest('base64')}`;
}

// A copy of the script beside a copy of the lock, with stand-ins for node (`nodeVersion`), npm
// and uname (`machine`) first on PATH. Returns {root, cache, run() -> {status, stdout, stderr,
// packs: the calls of npm so far}}.
function setUp(label, { nodeVersion, machine = 'x86_64' }) {
  const root = path.join(work, label);
  const bin = path.join(root, 'bin');
  fs.mkdirSync(path.join(root, 'e2e'), { recursive: true });
  fs.copyFileSync(script, path.join(root, 'e2e', 'fetch-node.sh'));
  fs.writeFileSync(path.join(root, 'e2e', 'node.lock'), `# the pinned one\n${pinned.join(' ')}\n`);
  executable(path.join(bin, 'node'), nodeScript(nodeVersion));
  executable(path.join(bin, 'uname'), `#!/bin/sh\necho ${machine}\n`);
  const calls = path.join(root, 'npm-calls');
  executable(path.join(bin, 'npm'),
    `#!/bin/sh\necho "$*" >>${calls}\ncp ${path.join(root, 'registry.tgz')} "${name}-${version}.tgz"\n`);
  const cache = path.join(root, 'cache');
  return {
    root,
    cache,
    run() {
      const r = spawnSync('bash', [path.join(root, 'e2e', 'fetch-node.sh'), cache],
        { encoding: 'utf8', env: { ...process.env, PATH: `${bin}:${process.env.PATH}` } });
      const packs = fs.existsSync(calls) ? fs.readFileSync(calls, 'utf8').trim().split('\n') : [];
      return { status: r.status, stdout: r.stdout.trim(), stderr: r.stderr, packs };
    },
  };
}

const cachedNode = (cache) => path.join(cache, `${name}-${version}`, 'bin', 'node');

test('a node of 20 or later on PATH is the one given, and nothing is fetched', () => {
  for (const v of ['20.0.0', '22.3.1']) {
    const s = setUp(`new-${v}`, { nodeVersion: v, machine: 'aarch64' });
    const r = s.run();
    assert.strictEqual(r.status, 0, r.stderr);
    assert.strictEqual(r.stdout, path.join(s.root, 'bin', 'node'));
    assert.deepStrictEqual(r.packs, []);
    assert.ok(!fs.existsSync(s.cache));
  }
});

test('an older node on x86_64: the pinned build, fetched once, kept and given from the cache', () => {
  const s = setUp('old-x86_64', { nodeVersion: '18.20.4' });
  const integrity = tarball(path.join(s.root, 'registry.tgz'));
  fs.writeFileSync(path.join(s.root, 'e2e', 'node.lock'), `${name} ${version} ${integrity}\n`);
  const first = s.run();
  assert.strictEqual(first.status, 0, first.stderr);
  assert.strictEqual(first.stdout, cachedNode(s.cache));
  assert.deepStrictEqual(first.packs, [`pack --silent ${name}@${version}`]);
  assert.match(first.stderr, new RegExp(`node v18\\.20\\.4 at .*: fetching ${name}@${version}`));
  assert.strictEqual(execFileSync(first.stdout, ['--version'], { encoding: 'utf8' }).trim(), `v${version}`);
  const again = s.run();
  assert.strictEqual(again.status, 0, again.stderr);
  assert.strictEqual(again.stdout, first.stdout);
  assert.strictEqual(again.packs.length, 1, 'the second call fetches nothing');
});

test('a tarball that is not the pinned one, or that does not run as its version, is refused and not kept', () => {
  const cases = [
    { label: 'other-tarball', plays: version, lock: 'pinned', says: new RegExp(`integrity mismatch for ${name}@${version}: got sha512-`) },
    { label: 'other-version', plays: '16.0.0', lock: 'own', says: new RegExp(`${name}@${version} does not run on this machine: v16\\.0\\.0`) },
  ];
  for (const c of cases) {
    const s = setUp(c.label, { nodeVersion: '18.20.4' });
    const integrity = tarball(path.join(s.root, 'registry.tgz'), c.plays);
    if (c.lock === 'own') fs.writeFileSync(path.join(s.root, 'e2e', 'node.lock'), `${name} ${version} ${integrity}\n`);
    const r = s.run();
    assert.notStrictEqual(r.status, 0, c.label);
    assert.match(r.stderr, c.says, c.label);
    assert.strictEqual(r.stdout, '', c.label);
    assert.ok(!fs.existsSync(cachedNode(s.cache)), `${c.label}: nothing kept`);
  }
});

test('an older node on a machine other than x86_64: a refusal naming what is needed, nothing fetched', () => {
  const s = setUp('old-aarch64', { nodeVersion: '18.20.4', machine: 'aarch64' });
  tarball(path.join(s.root, 'registry.tgz'));
  const r = s.run();
  assert.strictEqual(r.status, 1);
  assert.match(r.stderr, new RegExp('the tests run by node need Node\\.js 20 or later \\(node v18\\.20\\.4 at .*\\); the pinned ' +
    `${name} is built for x86_64, not for this aarch64 machine: install Node\\.js 20 or later for aarch64 and put it first on PATH`));
  assert.deepStrictEqual(r.packs, []);
  assert.ok(!fs.existsSync(s.cache));
});
