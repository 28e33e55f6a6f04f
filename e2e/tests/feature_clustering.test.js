// The feature-clustering section on the demo project, in the real Dash front end: a run with
// 4 clusters fills the figure-source dropdown and draws the heatmap with its group and cluster
// strips, without a callback or console error; a run of more clusters than features is refused
// and the heatmap stays; a reload shows the choices of the heatmap it draws.
'use strict';

const assert = require('node:assert');
const { test, pressOf, pickDropdown, answerFrom, onDemo } = require('../harness');

test('demo project: feature clustering with 4 clusters', () => onDemo('clustering', async ({ page, browser, answers, record }) => {
  // A loaded machine can keep the page busy with its page-load chain for a while.
  // The option lists arrive from the page-load chain; then the section's own choices.
  await page.waitForSelector('#clustering-phenotype-dropdown:has-text("Pathological_Status")');
  await page.waitForSelector('#clustering-source-dropdown:has-text("Glycoform")');
  await pickDropdown(page, 'clustering-phenotype-dropdown', 'Stage(Categorical)');
  await page.fill('#clustering-number-input', '4');

  const start = answers.length;
  await page.click('#run-feature-clustering-button');
  const run = await answerFrom(answers, start, (a) => pressOf('run-feature-clustering-button')(a) &&
    a.response['feature-clustering-inter'] && a.response['feature-clustering-inter'].data, 'the clustering run');
  const summary = run.response['feature-clustering-inter'].data;
  assert.match(summary, /FeatureClustering[/\\]summary\.txt$/);
  const options = run.response['clustering-figure-source'].options;
  assert.ok(options.length >= 1, 'the figure-source dropdown fills');
  assert.strictEqual(run.response['clustering-figure-source'].value, options[0].value);

  const drawnAnswer = await answerFrom(answers, start, (a) => a.response['clustering-figure-1'] &&
    a.request.includes(JSON.stringify(summary)) && a.response['clustering-figure-1'].figure.data.length === 3);
  const figure = drawnAnswer.response['clustering-figure-1'].figure;
  const [main, groups, clusters] = figure.data;
  assert.ok(main.y.length >= 100, `clustered features: ${main.y.length}`);
  assert.strictEqual(groups.z[0].length, main.x.length, 'one group code per sample');
  assert.strictEqual(clusters.z.length, main.y.length, 'one cluster number per feature');
  const numbers = new Set(clusters.z.map((row) => row[0]));
  assert.ok(numbers.size >= 2 && numbers.size <= 4, `clusters: ${[...numbers]}`);
  assert.ok([...numbers].every((n) => n >= 1 && n <= 4));

  // The three heatmaps (values, group strip, cluster strip) are drawn on the page.
  await page.waitForFunction(() => {
    const graph = document.getElementById('clustering-figure-1');
    if (graph) graph.scrollIntoView({ block: 'center' });
    return document.querySelectorAll('#clustering-figure-1 .heatmaplayer image').length >= 3;
  }, null, { polling: 250 });

  await browser.screenshot('feature_clustering');

  // More clusters than features: refused in the section's message line, the heatmap kept.
  const heatmaps = '#clustering-figure-1 .heatmaplayer image';
  await page.fill('#clustering-number-input', '100000');
  await page.click('#run-feature-clustering-button');
  // The refusal, not what the line said of the run before it (a notice, until the answer lands).
  const line = page.locator('#clustering-control-card .kalvora-message[role="alert"]');
  await line.waitFor();
  assert.match(await line.innerText(), /The number of clusters \("Select Cluster Number"\) is 100000, more than the \d+ features/);
  assert.ok(await page.locator(heatmaps).count() >= 3, 'the heatmap stays');
  // That message is the one this test asked for.
  const refused = record.failures.findIndex((f) => f.includes('more than the'));
  assert.ok(refused >= 0);
  record.failures.splice(refused, 1);

  // A reload draws the kept heatmap under the choices it was computed with.
  await page.reload();
  await page.waitForFunction((sel) => {
    const graph = document.getElementById('clustering-figure-1');
    if (graph) graph.scrollIntoView({ block: 'center' });
    return document.querySelectorAll(sel).length >= 3;
  }, heatmaps, { polling: 250 });
  await page.waitForSelector('#clustering-phenotype-dropdown:has-text("Stage(Categorical)")');
  await page.waitForFunction(() => document.querySelector('#clustering-number-input').value === '4');
  await browser.screenshot('feature_clustering_after_reload');
}));
