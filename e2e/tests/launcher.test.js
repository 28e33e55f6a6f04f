// The kalvora launcher end to end: `kalvora demo DIR` writes the demo project, serves the page
// with its assets found next to the executable, and stops cleanly on Ctrl-C.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { test, budget, startServer, openPage } = require('../harness');

const kalvora = process.env.KALVORA_BIN;

// Finds the component with this id anywhere in a layout tree.
function findComponent(node, id) {
  if (Array.isArray(node)) {
    for (const child of node) {
      const hit = findComponent(child, id);
      if (hit) return hit;
    }
    return null;
  }
  if (!node || typeof node !== 'object' || !node.props) return null;
  if (node.props.id === id) return node;
  return findComponent(node.props.children, id);
}

test('kalvora demo serves the demo project and stops on SIGINT', async () => {
  assert.ok(kalvora, 'KALVORA_BIN names the kalvora executable');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-launcher-'));
  const folder = path.join(work, 'demo');
  // Started from elsewhere: nothing may depend on the working folder or the source tree.
  const app = await startServer(kalvora, ['demo', folder], { cwd: os.tmpdir() });
  let browser;
  let ended;
  try {
    for (const file of ['clinical_information3.txt', 'protein_log2r_20210811.txt', 'glycoform_log2r_20210811.txt'])
      assert.ok(fs.existsSync(path.join(folder, file)), `${file} written`);

    const layout = await (await fetch(`${app.url}_dash-layout`)).json();
    const paths = findComponent(layout, 'Paths');
    assert.ok(paths, 'the page holds the Paths store');
    assert.match(paths.props.data, new RegExp(`OutDir=${fs.realpathSync(folder)}`));

    browser = await openPage(app.url);
    await browser.page.waitForFunction(() => !document.querySelector('._dash-loading'));
    // The title reads "Updating..." while the page's first callbacks run.
    await browser.page.waitForFunction(() => document.title === 'Kalvora Dashboard');
    await browser.screenshot('launcher_demo');
    assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
    assert.deepStrictEqual(browser.consoleErrors, []);
  } finally {
    if (browser) await browser.close();
    ended = await app.stop();
    fs.rmSync(work, { recursive: true, force: true });
  }
  assert.deepStrictEqual(ended, { code: 0, signal: null }, app.log());
});

test('kalvora refuses a serve without a project and tells its version', () => {
  const none = spawnSync(kalvora, ['serve'], { encoding: 'utf8' });
  assert.notStrictEqual(none.status, 0);
  assert.match(none.stderr, /--paths/);
  // A mistyped project is refused at start, naming the entry, instead of serving a blank page.
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-launcher-'));
  try {
    fs.writeFileSync(path.join(work, 'info.txt'), 'ID\tStatus\nS1\tTumor\n');
    fs.writeFileSync(path.join(work, 'protein.txt'), 'ID\tA\nS1\t1.0\n');
    for (const [args, said] of [
      [['--out-dir', path.join(work, 'nowhere'), '--meta', path.join(work, 'info.txt'),
        '--source', `Protein=${path.join(work, 'protein.txt')}`], /nowhere does not exist/],
      [['--out-dir', work, '--meta', path.join(work, 'info.txt'), '--source', `Protein=${path.join(work, 'protien.txt')}`],
        /source 'Protein'.*protien\.txt.*does not exist/],
    ]) {
      const refused = spawnSync(kalvora, ['serve', ...args, '--port', '0'], { encoding: 'utf8', timeout: budget.step });
      assert.notStrictEqual(refused.status, 0, refused.stderr);
      assert.match(refused.stderr, said);
    }
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
  const version = spawnSync(kalvora, ['--version'], { encoding: 'utf8' });
  assert.strictEqual(version.status, 0);
  assert.match(version.stdout, /kalvora \d+\.\d+\.\d+/);
});
