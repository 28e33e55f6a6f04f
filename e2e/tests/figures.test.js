// Every Plotly figure chartora builds, rendered by the plotly.js the server ships: the figures
// come from tests/chartora/gallery (and, when KALVORA_E2E_PREP_GALLERY names it, those the
// preprocessing and phenotype sections draw themselves, from tests/prep/gallery), the page is
// a bare one on the server's origin that loads the served plotly.min.js and draws each figure
// in its own div.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, openPage, freePort } = require('../harness');

const kalvora = process.env.KALVORA_E2E_KALVORA;
const gallery = process.env.KALVORA_E2E_CHARTORA_GALLERY;
const prepGallery = process.env.KALVORA_E2E_PREP_GALLERY;
const picture = path.join(__dirname, '..', '..', 'tests', 'chartora', 'data', 'pixel.png');

// Every figure function but the one that writes a PDF.
const expected = ['build_default_fig', 'volcano', 'boxplot', 'qc_corr_matrix_plot', 'histogram',
  'qc_cv_hist_plot', 'heatmap_plot', 'show_image', 'roc_plot', 'corrplot', 'scatter_plot', 'genz_volcano',
  'genz_corr_heatmap'];
const prepExpected = ['sample_distribution_fig', 'value_counts_bar', 'value_counts_bar_text', 'phenotype_corr_heatmap'];

function galleryFigures(program = gallery, extraArgs = [picture]) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-figures-'));
  try {
    const out = path.join(dir, 'figures.json');
    const run = spawnSync(program, [out, ...extraArgs], { encoding: 'utf8' });
    assert.strictEqual(run.status, 0, `${path.basename(program)} failed: ${run.stderr}`);
    return JSON.parse(fs.readFileSync(out, 'utf8'));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A page that draws every figure and leaves, per figure, what plotly.js made of it.
function figurePage(figures) {
  const json = JSON.stringify(figures).replace(/</g, '\\u003c');
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>figures</title></head><body>
<script src="/_dash-component-suites/plotly/package_data/plotly.min.js"></script>
<script id="figures" type="application/json">${json}</script>
<script>
window.figureResults = (async () => {
  const figures = JSON.parse(document.getElementById('figures').textContent);
  const results = {};
  for (const [name, figure] of Object.entries(figures)) {
    const div = document.createElement('div');
    div.id = name;
    div.style.width = '700px';
    document.body.appendChild(div);
    try {
      await Plotly.newPlot(div, figure.data, figure.layout, {showSendToCloud: false, displaylogo: false});
      results[name] = {
        types: div._fullData.map((t) => t.type),
        hidden: div._fullData.filter((t) => t.visible === false).length,
        height: div._fullLayout.height,
        svg: div.querySelectorAll('.main-svg').length,
        images: div.querySelectorAll('svg image').length,
      };
    } catch (error) {
      results[name] = {error: String(error)};
    }
  }
  return results;
})();
</script></body></html>`;
}

test('plotly.js draws every chartora figure without an error', { timeout: 180000 }, async () => {
  assert.ok(kalvora, 'KALVORA_E2E_KALVORA names the kalvora binary');
  assert.ok(gallery, 'KALVORA_E2E_CHARTORA_GALLERY names the figure gallery program');
  const figures = galleryFigures();
  assert.deepStrictEqual(Object.keys(figures).sort(), [...expected].sort());
  const drawn = [...expected];
  if (prepGallery) {
    const prepFigures = galleryFigures(prepGallery, []);
    assert.deepStrictEqual(Object.keys(prepFigures).sort(), [...prepExpected].sort());
    Object.assign(figures, prepFigures);
    drawn.push(...prepExpected);
  }

  const port = String(await freePort());
  const app = await startServer(kalvora, ['layout-preview', '--production', '--port', port]);
  let browser;
  try {
    browser = await openPage(app.url);
    const { page, context } = browser;
    // The bare page is answered by the browser itself, on the server's origin; plotly.min.js
    // still comes from the server.
    const pageUrl = `${app.url}chartora-figures.html`;
    await context.route(pageUrl, (route) => route.fulfill({ contentType: 'text/html', body: figurePage(figures) }));
    const scriptLoaded = page.waitForResponse((r) => r.url().endsWith('/plotly/package_data/plotly.min.js'),
      { timeout: 120000 });
    // A loaded machine can take a while to parse plotly.js and draw every figure.
    await page.goto(pageUrl, { timeout: 120000 });
    assert.strictEqual((await scriptLoaded).status(), 200);
    const results = await page.evaluate(() => window.figureResults);

    for (const name of drawn) {
      const figure = figures[name];
      const result = results[name];
      assert.ok(!result.error, `${name}: ${result.error}`);
      assert.deepStrictEqual(result.types, figure.data.map((t) => t.type), `${name}: trace types`);
      assert.strictEqual(result.hidden, 0, `${name}: plotly.js hid a trace it could not use`);
      assert.ok(result.svg > 0, `${name}: nothing drawn`);
      if (figure.layout.height !== undefined) assert.strictEqual(result.height, figure.layout.height, name);
    }
    assert.strictEqual(results.build_default_fig.types.length, 0);
    assert.strictEqual(results.show_image.images, 1, 'the embedded picture is drawn');
    await browser.screenshot('chartora_figures');
    assert.deepStrictEqual(browser.consoleErrors, []);
    assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
  } finally {
    if (browser) await browser.close();
    const ended = await app.stop();
    assert.strictEqual(ended.code, 0, `server stopped with ${JSON.stringify(ended)}\n${app.log()}`);
  }
});
