// The first load of a demo project whose output folder lies on a full disk, full by its blocks or
// by its inodes: no callback fails, each card says in its own line what the disk refused, the
// preprocessing under its button and the phenotype profiling above its correlation, and the
// correlation stays empty. Once there is room, the press of "Refresh Preprocess" those lines ask
// for offers the sources and writes the phenotype tables: the correlation is drawn, the lines are
// emptied and the association offers its phenotypes, without a reload.
//
// The output folder is a small file system of the server's own, mounted in mounts of its own
// (as root, or in a user namespace of its own); the test fills it and frees it through the
// server's view of the files (/proc/PID/root). Skipped where no such mount can be made.
'use strict';

const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, startServer, openPage, openList, closeLists, recordAnswers, watchPage, quiet, drawn, freePort,
  assertCleanPage, closeServed } = require('../harness');

const kalvora = process.env.KALVORA_E2E_KALVORA;

// unshare's options that give a process mounts of its own; null where none can be had.
function ownMounts() {
  const probe = (options) =>
    spawnSync('unshare', [...options, 'sh', '-c', 'mount -t tmpfs none /mnt'], { stdio: 'ignore' });
  for (const options of [['--mount', '--propagation', 'private'], ['--user', '--map-root-user', '--mount']])
    if (probe(options).status === 0) return options;
  return null;
}

// Fills the file system of `folder`: every block (the last write taking what is left), and with
// `inodes` every inode too.
function fill(folder, inodes) {
  const block = Buffer.alloc(1 << 20, 'x');
  const filler = fs.openSync(path.join(folder, 'filler'), 'w');
  try {
    for (;;) fs.writeSync(filler, block);
  } catch (e) {
    if (e.code !== 'ENOSPC') throw e;
  } finally {
    fs.closeSync(filler);
  }
  for (let i = 0; inodes; i++) {
    try {
      fs.closeSync(fs.openSync(path.join(folder, `inode${i}`), 'wx'));
    } catch (e) {
      if (e.code !== 'ENOSPC') throw e;
      break;
    }
  }
}

// What the line `id` says, once it says something matching `said` (or at the end of the wait,
// for the assertion to show).
async function lineSaying(page, id, said) {
  const line = page.locator(`#${id}`);
  await page.waitForFunction(([i, s]) => new RegExp(s).test(document.getElementById(i).innerText), [id, said.source])
    .catch(() => {});
  return (await line.innerText()).trim();
}

for (const inodes of [false, true]) {
  test(`a first load on a disk full by its ${inodes ? 'inodes' : 'blocks'} says so in the cards' lines and ` +
       'recovers at a press of "Refresh Preprocess"', async (t) => {
    assert.ok(kalvora, 'KALVORA_E2E_KALVORA names the kalvora binary');
    const mounts = ownMounts();
    if (!mounts) {
      t.skip('no file system can be mounted here: neither a mount namespace nor a user namespace can be made');
      return;
    }
    const folder = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-e2e-full-disk-')));
    const demo = path.join(folder, 'demo');
    const out = path.join(demo, 'output');
    fs.mkdirSync(out, { recursive: true });
    const mountThenServe = 'mount -t tmpfs -o size=16m,nr_inodes=4096 kalvora-full "$1" && shift && exec "$@"';
    const app = await startServer('unshare', [...mounts, 'sh', '-c', mountThenServe, 'sh', out, kalvora, 'demo', demo,
      '--enrichr-url', 'http://127.0.0.1:1', '--port', String(await freePort())]);
    const served = `/proc/${app.pid}/root${out}`;
    let browser;
    let ended;
    try {
      fill(served, inodes);
      browser = await openPage('about:blank', { viewport: { width: 1400, height: 1000 } });
      const { page } = browser;
      const tracker = await watchPage(page);
      // The refusals are message lines, not failures: only an answer that fails counts here.
      const record = recordAnswers(page, { alerts: false });
      await page.goto(app.url);
      await page.waitForSelector('#loading-output-preprocess-distribution .kalvora-message');
      await quiet(page, tracker);
      assert.deepStrictEqual(record.failures, [], 'no callback may fail');

      const refused = /^Cannot (write|make the folder) .*: No space left on device; the results were not replaced\. /;
      assert.match(await lineSaying(page, 'loading-output-preprocess-distribution', refused), refused);
      const profiling = await lineSaying(page, 'loading-output-phenotype-correlation', refused);
      assert.match(profiling, refused);
      assert.ok(profiling.endsWith(' The correlation is drawn, and the association offers its phenotypes, once the ' +
        'phenotype tables are written: a press of "Refresh Preprocess" writes them again.'), profiling);
      assert.strictEqual(await page.locator('#profile-corr-fig .heatmaplayer image').count(), 0);

      fs.rmSync(path.join(served, 'filler'));
      for (const name of fs.readdirSync(served)) if (/^inode\d+$/.test(name)) fs.rmSync(path.join(served, name));
      await page.click('#preprocess-button');
      await drawn(page, 'profile-corr-fig', '.heatmaplayer image');
      const lines = ['loading-output-phenotype-correlation', 'loading-output-preprocess-distribution'];
      await page.waitForFunction((ids) => ids.every((id) => !document.getElementById(id).innerText.trim()), lines);
      const phenotypes = (await openList(page, 'assoc-phenotype-dropdown')).locator('[role="option"]');
      await phenotypes.first().waitFor();
      assert.ok(await phenotypes.count() > 1, 'the association offers its phenotypes');
      await closeLists(page);
      await quiet(page, tracker);
      assertCleanPage(record, browser);
    } finally {
      ended = await closeServed(browser, app, folder);
    }
    assert.strictEqual(ended.code, 0, `server stopped with ${JSON.stringify(ended)}\n${app.log()}`);
  });
}
