// The figures drawn beside results a press of "Refresh Preprocess" made out of date, on the demo
// project in the real Dash front end: after Log2 on Glycoform the notice changes only the lines,
// and once the page is loaded again the clustering heatmap of the first load says on itself that
// it draws the matrix as it is now in the order of an earlier clustering, with what it cannot
// draw, and no row of it is blank; the box plot beside the differential volcano says it draws the
// data as they are now.
'use strict';

const assert = require('node:assert');
const { test, pickDropdown, drawn, onDemo, keepFile } = require('../harness');

const stale = (button) => `These results were computed before the preprocessed matrix of 'Glycoform' changed: press "${button}" to compute them again.`;

// The title of graph `id` as the page shows it, its lines joined by spaces, once it matches `pattern`.
async function titleRead(page, id, pattern) {
  await page.waitForFunction(([graphId, source]) => {
    const graph = document.getElementById(graphId);
    if (graph) graph.scrollIntoView({ block: 'center' });
    const title = graph && graph.querySelector('.gtitle');
    return title && new RegExp(source).test(title.textContent);
  }, [id, pattern.source], { polling: 250 });
  return page.evaluate((graphId) => [...document.querySelectorAll(`#${graphId} .gtitle .line`)]
    .map((line) => line.textContent).join(' ') || document.querySelector(`#${graphId} .gtitle`).textContent, id);
}

// What the page's figure `id` holds: its title's text and its first trace's rows.
function figureOf(page, id) {
  return page.evaluate((graphId) => {
    const { layout, data } = document.getElementById(graphId).querySelector('.js-plotly-plot');
    return { title: layout.title && layout.title.text, y: data[0].y, z: data[0].z };
  }, id);
}

// Checks what the heatmap and the box plot say of the out-of-date results, and keeps a picture
// of each under `name`.
async function staleFiguresSaySo(page, name) {
  await page.waitForFunction((text) => {
    const line = document.getElementById('loading-output-clustering-figure-1');
    return line && line.innerText.trim() === text;
  }, stale('Refresh Clustering'));
  const heatmap = await titleRead(page, 'clustering-figure-1', /in the order of an earlier clustering/);
  assert.match(heatmap, /^Values of the matrix as it is now, in the order of an earlier clustering The preprocessed matrix of 'Glycoform' changed since this clustering\. No longer in the matrix: \d+ of \d+ clustered features/);
  await drawn(page, 'clustering-figure-1', '.heatmaplayer image', 3);
  const { y, z } = await figureOf(page, 'clustering-figure-1');
  assert.strictEqual(z.length, y.length);
  const blank = z.filter((row) => row.every((v) => v === null)).length;
  assert.strictEqual(blank, 0, `${blank} blank rows of ${z.length}`);
  keepFile(`${name}_heatmap.png`, await page.locator('#clustering-figure-card').screenshot());

  const box = await titleRead(page, 'diff-box-fig', /as it is now/);
  assert.match(box, / Drawn from the data as it is now: the differential result was computed before the preprocessed matrix of 'Glycoform' changed\.$/);
  await drawn(page, 'diff-box-fig', '.boxlayer path.box', 2);
  keepFile(`${name}_box.png`, await page.locator('#diff-exp-analysis-component').screenshot());
}

test('demo project: figures beside out-of-date results say so', () => onDemo('stale-figures', async ({ page, browser }) => {
  await page.waitForFunction(() => document.title === 'Kalvora Dashboard');
  await drawn(page, 'preprocess-figure', '.boxlayer path.box', 10);
  // The first load's clustering and differential run on Glycoform, and their figures say nothing.
  await drawn(page, 'clustering-figure-1', '.heatmaplayer image', 3);
  await drawn(page, 'diff-box-fig', '.boxlayer path.box', 2);
  assert.strictEqual((await figureOf(page, 'clustering-figure-1')).title, undefined);
  assert.doesNotMatch((await figureOf(page, 'diff-box-fig')).title, /as it is now/);

  await page.locator('#preprocess-source-dropdown').scrollIntoViewIfNeeded();
  await page.waitForSelector('#preprocess-source-dropdown:has-text("Glycoform")');
  await pickDropdown(page, 'preprocess-transform-dropdown', 'Log2');
  await page.click('#preprocess-button');
  // At once, the notice alone: the heatmap's line says it, the figures stay as they were drawn.
  await page.waitForFunction((text) => {
    const line = document.getElementById('loading-output-clustering-figure-1');
    return line && line.innerText.trim() === text;
  }, stale('Refresh Clustering'));
  assert.strictEqual((await figureOf(page, 'clustering-figure-1')).title, undefined);
  assert.doesNotMatch((await figureOf(page, 'diff-box-fig')).title, /as it is now/);

  await page.reload();
  await staleFiguresSaySo(page, 'stale_figures_after_reload');
  await browser.screenshot('stale_figures_after_reload');
}));
