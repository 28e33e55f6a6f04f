// What a browser test leaves in its artifacts folder: nothing when it passes; when it fails, in a
// folder of its own, the last view of its page and the screenshots it took, named in its output;
// and its next passing run removes them, leaving other tests' evidence alone. Test files of its
// own, run by node's test runner as run.js runs them, each opening a page of a local server.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const budget = require('../budget');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-evidence-'));
test.after(() => fs.rmSync(work, { recursive: true, force: true }));
const artifacts = path.join(work, 'artifacts');

const fixture = path.join(work, 'fixture.test.js');
fs.writeFileSync(fixture, `'use strict';
const http = require('node:http');
const { test, openPage } = require(${JSON.stringify(path.join(__dirname, '..', 'harness'))});
test(process.env.FIXTURE_NAME, async () => {
  const server = http.createServer((req, res) => res.end('<p>a page</p>'));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await openPage('http://127.0.0.1:' + server.address().port + '/');
  try {
    await browser.screenshot('view');
    if (process.env.FIXTURE_FAILS) throw new Error('the check failed');
  } finally {
    await browser.close();
    server.close();
  }
});
`);

// Runs the fixture as test `name`, failing or not; returns its output. The runner's mark of a
// run within a test is left out, else the inner runner would run nothing.
function run(name, fails) {
  const { NODE_TEST_CONTEXT, ...env } = process.env;
  const r = spawnSync(process.execPath, ['--test', '--test-reporter=tap', fixture], {
    encoding: 'utf8',
    timeout: budget.test,
    env: { ...env, KALVORA_E2E_ARTIFACTS: artifacts, FIXTURE_NAME: name, ...(fails ? { FIXTURE_FAILS: '1' } : {}) },
  });
  const said = r.stdout + r.stderr;
  assert.strictEqual(r.status, fails ? 1 : 0, `${name}:\n${said}`);
  assert.match(said, fails ? /^# fail 1$/m : /^# pass 1$/m, said);
  return said;
}

const files = () => (fs.existsSync(artifacts)
  ? fs.readdirSync(artifacts, { recursive: true }).filter((f) => fs.statSync(path.join(artifacts, f)).isFile()).sort()
  : []);

test('a passing test leaves nothing; a failing one its views, until it passes again', { timeout: 4 * budget.test }, () => {
  const said = run('screens a page', true);
  run('another test', true);
  assert.deepStrictEqual(files(), ['another_test/page-0.png', 'another_test/view.png', 'screens_a_page/page-0.png', 'screens_a_page/view.png']);
  for (const f of files()) assert.deepStrictEqual([...fs.readFileSync(path.join(artifacts, f)).subarray(0, 4)], [0x89, 0x50, 0x4e, 0x47], f);
  const folder = path.join(artifacts, 'screens_a_page');
  assert.ok(said.includes(`(screenshot ${path.join(folder, 'page-0.png')})`), said);
  assert.ok(said.includes(`kept by the test: ${path.join(folder, 'view.png')}`), said);

  run('screens a page', false);
  assert.deepStrictEqual(files(), ['another_test/page-0.png', 'another_test/view.png']);
});
