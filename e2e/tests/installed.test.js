// The program as a user installs it: `cmake --install` into a fresh prefix, then the installed
// kalvora serves the demo from anywhere, finding its front-end files and reference data beside
// itself (the annotation reads the installed protein table, the enrichment offers the installed
// gene-set library).
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { test, startServer, openPage, openList, pickDropdown } = require('../harness');

const buildDir = process.env.KALVORA_E2E_BUILD_DIR;

test('the installed program serves the demo with its own assets and reference data', async () => {
  assert.ok(buildDir, 'KALVORA_E2E_BUILD_DIR names the build folder');
  let prefix;
  let app;
  let browser;
  try {
    prefix = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-installed-'));
    execFileSync('cmake', ['--install', buildDir, '--prefix', prefix], { stdio: 'pipe' });
    const kalvora = path.join(prefix, 'bin', 'kalvora');
    assert.ok(fs.existsSync(path.join(prefix, 'share', 'kalvora', 'database', 'GO_Biological_Process.gmt')));
    app = await startServer(kalvora, ['demo', path.join(prefix, 'demo')], { cwd: os.tmpdir() });
    browser = await openPage(app.url, { viewport: { width: 1400, height: 1000 } });
    const { page } = browser;
    await page.waitForSelector('#annotation-source-dropdown:has-text("Glycoform")');
    await page.locator('#annotation-source-dropdown').scrollIntoViewIfNeeded();
    await pickDropdown(page, 'annotation-source-dropdown', 'Protein');
    await page.waitForSelector('#annotation-id-datatable a[href^="https://www.uniprot.org/"]');
    await (await openList(page, 'enrich-gene-sets-dropdown')).locator('[role="option"]', { hasText: 'GO_Biological_Process.gmt' })
      .waitFor();
    assert.deepStrictEqual(browser.outsideRequests, []);
    assert.deepStrictEqual(browser.consoleErrors, []);
  } finally {
    if (browser) await browser.close();
    if (app) await app.stop();
    if (prefix) fs.rmSync(prefix, { recursive: true, force: true });
  }
});
