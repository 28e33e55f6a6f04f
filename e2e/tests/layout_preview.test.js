// The dashboard page as `kalvora layout-preview` serves it: every card renders in the real
// Dash front end with its initial values, and nothing is logged as an error.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, startServer, openPage, freePort } = require('../harness');

const kalvora = process.env.KALVORA_E2E_KALVORA;

const sections = ['input-card', 'profile-component', 'preproc-card', 'qc-card', 'annotation-card', 'run-button',
  'diff-exp-analysis-component', 'decomposition-card', 'clustering-card', 'association-card', 'enrich-analysis'];
// Initial graph heights in pixels: the layout's figure height 500, or 100 less; the two
// differential graphs set none and take the graph's own default (450).
const graphHeights = {
  'profile-distr-fig': 500, 'profile-corr-fig': 500, 'preprocess-figure': 400, 'qc-corr-fig': 400,
  'qc-cv-fig': 400, 'diff-volcano-fig': 450, 'diff-box-fig': 450, 'decomposition-figure-1': 400,
  'decomposition-figure-2': 400, 'clustering-figure-1': 400, 'assoc-corr-fig': 500, 'assoc-roc-fig': 500,
  'enrich-ora-fig': 500,
};

// A port nothing listens on right now; the launcher takes only ports from 1 up.

// A working folder for the server, holding the default sample-information file when given.
function workingFolder(infoText) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-preview-'));
  if (infoText) fs.writeFileSync(path.join(folder, 'clinical_information3.txt'), infoText);
  return folder;
}

async function previewPage(extraArgs, infoText, check) {
  assert.ok(kalvora, 'KALVORA_E2E_KALVORA names the kalvora binary');
  const port = String(await freePort());
  const cwd = workingFolder(infoText);
  const app = await startServer(kalvora, ['layout-preview', '--paths', 'OutDir=/nowhere', '--port', port, ...extraArgs],
    { cwd });
  let browser;
  let ended;
  try {
    browser = await openPage(app.url, { viewport: { width: 1400, height: 1000 } });
    const { page } = browser;
    await page.waitForSelector('#app-container');
    assert.strictEqual(await page.title(), 'Kalvora Dashboard');
    // No callback stands behind the preview: its config lets the page name components freely.
    const config = JSON.parse(await page.locator('#_dash-config').textContent());
    assert.strictEqual(config.suppress_callback_exceptions, true);
    for (const id of sections) await page.waitForSelector(`#${id}`, { state: 'visible' });
    for (const [id, height] of Object.entries(graphHeights)) {
      const svg = page.locator(`#${id} .main-svg`).first();
      await svg.waitFor();
      assert.strictEqual(Number(await svg.getAttribute('height')), height, id);
      // The placeholder's paper colour, LightSteelBlue.
      assert.match(await svg.getAttribute('style') || '', /background: (lightsteelblue|rgb\(176, 196, 222\))/i, id);
    }
    // The modebar offers no upload.
    assert.strictEqual(await page.locator('[data-title="Share chart..."], .modebar-btn--logo').count(), 0);
    // The identification table's placeholder frame: 14 rows, ten on the first page.
    assert.strictEqual(await page.locator('#annotation-id-datatable td[data-dash-column="Gene"]').count(), 10);
    await page.waitForSelector('#diff-exp-analysis-methods-dropdown:has-text("Wilcoxon(Unpaired)")');
    assert.strictEqual(await page.inputValue('#diff-fdr-input'), '0.01');
    assert.strictEqual(await page.inputValue('#clustering-number-input'), '3');
    assert.strictEqual(await page.inputValue('#expr-input'),
      'Protein=protein_log2r_20210811.txt\nGlycoform=glycoform_log2r_20210811.txt');
    await check(browser);
    assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
  } finally {
    if (browser) await browser.close();
    ended = await app.stop();
    fs.rmSync(cwd, { recursive: true, force: true });
  }
  assert.strictEqual(ended.code, 0, `server stopped with ${JSON.stringify(ended)}\n${app.log()}`);
}

test('production bundles: every card renders and nothing is logged as an error', async () => {
  // The phenotypes of the working folder's default sample-information file fill the two
  // phenotype dropdowns, which start at the default phenotype.
  const info = 'SampleID\tStage\tPathological_Status\n001\tI\tTumor\n002\tII\tNormal\n';
  await previewPage(['--production'], info, async (browser) => {
    for (const id of ['phenotype-dropdown', 'decomposition-figure-phenotype-dropdown'])
      await browser.page.waitForSelector(`#${id}:has-text("Pathological_Status")`);
    await browser.screenshot('layout_preview');
    assert.deepStrictEqual(browser.consoleErrors, []);
  });
});

test('dev tools: the page raises no front-end error', async () => {
  await previewPage([], null, async (browser) => {
    // No sample-information file in the working folder: no phenotype to preselect.
    assert.strictEqual((await browser.page.locator('#phenotype-dropdown').textContent()).trim(), '');
    await browser.screenshot('layout_preview_debug');
    // The dev tools count front-end and callback errors; with no callbacks there must be none.
    assert.strictEqual(await browser.page.locator('.test-devtools-error-count').count(), 0);
    // React's development build warns that the run button's "background-color" style key is
    // not camel-cased; browsers apply it all the same, and it is the only message allowed.
    const unexpected = browser.consoleErrors.filter((e) => !/Unsupported style property.*background-color/s.test(e));
    assert.deepStrictEqual(unexpected, []);
  });
});
