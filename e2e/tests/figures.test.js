// Every Plotly figure chartora builds, rendered by the plotly.js the server ships: the figures
// come from tests/chartora/gallery (and, when KALVORA_E2E_PREP_GALLERY names it, those the
// preprocessing and phenotype sections draw themselves, from tests/prep/gallery), the page is
// a bare one on the server's origin that loads the served plotly.js (its cartesian bundle: a
// trace type it lacks would be hidden) and draws each figure in its own div. The sample
// distribution's precomputed boxes are also checked, pixel by pixel, against the boxes
// plotly.js computes itself from every value.
'use strict';

const { before, after } = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, startServer, openPage, freePort, keepFile } = require('../harness');

const kalvora = process.env.KALVORA_E2E_KALVORA;
const gallery = process.env.KALVORA_E2E_CHARTORA_GALLERY;
const prepGallery = process.env.KALVORA_E2E_PREP_GALLERY;
const picture = path.join(__dirname, '..', '..', 'tests', 'chartora', 'data', 'pixel.png');

// Every figure function but the one that writes a PDF, and the all-points figure the sample
// distribution's precomputed boxes are checked against.
const expected = ['build_default_fig', 'volcano', 'boxplot', 'qc_corr_matrix_plot', 'qc_corr_matrix_plot_capped',
  'histogram', 'qc_cv_hist_plot', 'heatmap_plot', 'show_image', 'roc_plot', 'corrplot', 'scatter_plot', 'genz_volcano',
  'genz_corr_heatmap', 'sample_distribution', 'sample_distribution_all_points'];
const prepExpected = ['value_counts_bar', 'value_counts_bar_text', 'phenotype_corr_heatmap'];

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
<script src="/_dash-component-suites/plotly/package_data/plotly-cartesian.min.js"></script>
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
        title: (div.querySelector('.gtitle') || {}).textContent,
      };
    } catch (error) {
      results[name] = {error: String(error)};
    }
  }
  return results;
})();
</script></body></html>`;
}

// One server and one browser for every check here: loading plotly.js is what takes longest.
let app;
let browser;
before(async () => {
  assert.ok(kalvora, 'KALVORA_E2E_KALVORA names the kalvora binary');
  const port = String(await freePort());
  app = await startServer(kalvora, ['layout-preview', '--production', '--port', port]);
  browser = await openPage(app.url);
});
after(async () => {
  if (browser) await browser.close();
  if (!app) return;
  const ended = await app.stop();
  assert.strictEqual(ended.code, 0, `server stopped with ${JSON.stringify(ended)}\n${app.log()}`);
});

// Shows `html` as a bare page on the server's origin, answered by the browser itself, so
// plotly.js still comes from the server; resolves once the page has loaded.
async function showPage(name, html) {
  const pageUrl = `${app.url}${name}.html`;
  await browser.context.route(pageUrl, (route) => route.fulfill({ contentType: 'text/html', body: html }));
  const scriptLoaded = browser.page.waitForResponse((r) => r.url().endsWith('/plotly/package_data/plotly-cartesian.min.js'));
  // A loaded machine can take a while to parse plotly.js and draw every figure.
  await browser.page.goto(pageUrl);
  assert.ok([200, 304].includes((await scriptLoaded).status()), 'plotly.js is served');
}

test('plotly.js draws every chartora figure without an error', async () => {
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

  await showPage('chartora-figures', figurePage(figures));
  const results = await browser.page.evaluate(() => window.figureResults);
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
  assert.strictEqual(results.qc_corr_matrix_plot_capped.title, "The first 5 of 12 chosen samples, in the list's order");
  assert.strictEqual(results.qc_corr_matrix_plot_capped.types.length, 5 + 10);
  await browser.screenshot('chartora_figures');
  assert.deepStrictEqual(browser.consoleErrors, []);
  assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
});

// A page that draws the all-points sample distribution and its precomputed twin side by side
// and leaves, per figure, what plotly.js drew: every box outline, every outlier marker's
// centre, the statistics it holds per box, the value axis range and the sample slots.
function boxComparisonPage(figures) {
  const json = JSON.stringify(figures).replace(/</g, '\\u003c');
  return `<!DOCTYPE html><html><head><meta charset="utf-8"><title>boxes</title></head><body>
<script src="/_dash-component-suites/plotly/package_data/plotly-cartesian.min.js"></script>
<script id="figures" type="application/json">${json}</script>
<script>
window.drawings = (async () => {
  const figures = JSON.parse(document.getElementById('figures').textContent);
  const numbers = (text) => (text.match(/-?[0-9.]+(e[-+]?[0-9]+)?/g) || []).map(Number);
  const out = {};
  for (const [name, figure] of Object.entries(figures)) {
    const div = document.createElement('div');
    div.id = name;
    div.style.width = '900px';
    document.body.appendChild(div);
    await Plotly.newPlot(div, figure.data, figure.layout, {showSendToCloud: false, displaylogo: false});
    out[name] = {
      boxes: [...div.querySelectorAll('g.trace.boxes path.box')].map((p) => numbers(p.getAttribute('d'))),
      points: [...div.querySelectorAll('g.trace.boxes path.point')].map((p) => numbers(p.getAttribute('transform'))),
      stats: div.calcdata[0].map((d) => ({pos: d.pos, q1: d.q1, med: d.med, q3: d.q3, lf: d.lf, uf: d.uf,
        min: d.min, max: d.max})),
      yRange: div._fullLayout.yaxis.range,
      slots: div._fullLayout.xaxis._categories,
    };
  }
  return out;
})();
</script></body></html>`;
}

const near = (a, b, tolerance) => Math.abs(a[0] - b[0]) <= tolerance && Math.abs(a[1] - b[1]) <= tolerance;

test('precomputed sample boxes are drawn where plotly.js draws the all-points ones', async (t) => {
  const all = galleryFigures();
  const figures = { all_points: all.sample_distribution_all_points, precomputed: all.sample_distribution };
  await showPage('box-comparison', boxComparisonPage(figures));
  const { all_points: allPoints, precomputed } = await browser.page.evaluate(() => window.drawings);

  // 24 samples, one without any value: 23 boxes, 24 slots on the axis.
  assert.strictEqual(allPoints.boxes.length, 23);
  assert.strictEqual(precomputed.boxes.length, allPoints.boxes.length);
  assert.deepStrictEqual(precomputed.slots, allPoints.slots);
  assert.strictEqual(precomputed.slots.length, 24);
  // The very numbers plotly.js computes from the values, not merely close ones.
  assert.deepStrictEqual(precomputed.stats, allPoints.stats);
  for (let i = 0; i < allPoints.boxes.length; i++) {
    const [was, is] = [allPoints.boxes[i], precomputed.boxes[i]];
    assert.strictEqual(is.length, was.length, `box ${i}: outline`);
    // Median, quartiles, whisker ends and box sides, in pixels.
    was.forEach((v, k) => assert.ok(Math.abs(is[k] - v) <= 1, `box ${i}: ${is[k]} drawn for ${v}`));
  }
  allPoints.yRange.forEach((v, k) => assert.ok(Math.abs(precomputed.yRange[k] - v) <= 1e-9 * Math.abs(v), 'value axis range'));

  // Every outlier marker of the all-points figure has one drawn within a pixel, and every
  // precomputed marker stands exactly where an all-points one does.
  assert.ok(allPoints.points.length > 200, `${allPoints.points.length} outliers drawn`);
  for (const p of allPoints.points) assert.ok(precomputed.points.some((q) => near(p, q, 1)), `no marker near ${p}`);
  for (const q of precomputed.points) assert.ok(allPoints.points.some((p) => near(p, q, 0.01)), `stray marker at ${q}`);
  t.diagnostic(`outlier markers: ${allPoints.points.length} all-points, ${precomputed.points.length} precomputed`);

  for (const name of Object.keys(figures)) {
    keepFile(`sample_distribution_${name}.png`, await browser.page.locator(`#${name}`).screenshot());
  }
  assert.deepStrictEqual(browser.consoleErrors, []);
  assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
});
