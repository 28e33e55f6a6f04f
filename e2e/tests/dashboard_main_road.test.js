// The main road of the dashboard on the demo project, in the real Dash front end: the page
// comes alive without a callback error, the preprocessing, phenotype and QC figures draw, a
// differential run draws its volcano and box plots, and preprocessing is repeatable.
'use strict';

const assert = require('node:assert');
const { test, pressOf, pickDropdown, answerFrom, drawn, onDemo } = require('../harness');

// The figure the server answers for the callback writing `output` after `action` runs.
async function figureAfter(page, output, action) {
  const [response] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/_dash-update-component') &&
      (r.request().postData() || '').includes(`"output":"..${output}`)),
    action(),
  ]);
  assert.strictEqual(response.status(), 200);
  return (await response.json()).response;
}

test('demo project: main road from preprocessing to differential expression', () => onDemo('demo', async ({ page, browser, answers }) => {
  // Dash shows "Updating..." as the title while callbacks run; the page's own title returns after.
  await page.waitForFunction(() => document.title === 'Kalvora Dashboard');

  // The page-load chain: preprocessing, phenotypes, QC.
  assert.ok(await drawn(page, 'preprocess-figure', '.boxlayer path.box', 10) >= 10, 'one box per sample');
  assert.ok(await drawn(page, 'profile-distr-fig', '.barlayer .point', 2) >= 2, 'phenotype bars');
  await drawn(page, 'profile-corr-fig', '.heatmaplayer .hm');
  await drawn(page, 'qc-corr-fig', '.scatterlayer path.point');
  await drawn(page, 'qc-cv-fig', '.barlayer .point');

  // A differential run: phenotype, groups, then the button.
  await page.waitForSelector('#phenotype-dropdown:has-text("Pathological_Status")');
  await page.locator('#phenotype-dropdown').scrollIntoViewIfNeeded();
  await pickDropdown(page, 'phenotype-dropdown', 'Stage(Categorical)');
  await page.waitForSelector('#target-groups-dropdown:has-text("Early")');
  await pickDropdown(page, 'phenotype-dropdown', 'Pathological_Status');
  await page.waitForSelector('#target-groups-dropdown:has-text("Tumor")');
  await pickDropdown(page, 'target-groups-dropdown', 'Tumor');
  await pickDropdown(page, 'refer-groups-dropdown', 'Normal');
  // The run's answer, then the figures drawn from the summary it wrote (the button also
  // calls them directly, with the store's previous value).
  const start = answers.length;
  await page.click('#run-diff-button');
  const run = await answerFrom(answers, start, (a) => pressOf('run-diff-button')(a) && a.response['diff-inter'] &&
    a.response['diff-inter'].data, 'the differential run');
  const summary = run.response['diff-inter'].data;
  assert.match(summary, /summary\.txt$/);
  const fromRun = (output) => (a) => a.request.includes(`"output":"..${output}`) &&
    a.request.includes(JSON.stringify(summary));
  const volcano = (await answerFrom(answers, start, fromRun('diff-volcano-fig.figure'))).response['diff-volcano-fig'].figure;
  assert.ok(volcano.data.some((t) => (t.name || '').startsWith('SigUp(') && t.x.length > 0), 'significant points');
  const box = (await answerFrom(answers, start, fromRun('diff-box-fig.figure'))).response['diff-box-fig'].figure;
  assert.deepStrictEqual([...new Set(box.data[0].x)].sort(), ['Normal', 'Tumor']);

  const points = await drawn(page, 'diff-volcano-fig', '.scatterlayer path.point', 50);
  assert.ok(points >= 50, `volcano points: ${points}`);
  await page.waitForSelector('#diff-volcano-fig .legendtext:has-text("SigUp")');
  await drawn(page, 'diff-box-fig', '.boxlayer path.box', 2);
  await page.waitForFunction(() => [...document.querySelectorAll('#diff-box-fig .xtick text')]
    .map((t) => t.textContent).sort().join() === 'Normal,Tumor');

  // Log2 applied twice with the button gives the same figure.
  await pickDropdown(page, 'preprocess-transform-dropdown', 'Log2');
  const first = await figureAfter(page, 'preprocess-figure.figure', () => page.click('#preprocess-button'));
  const second = await figureAfter(page, 'preprocess-figure.figure', () => page.click('#preprocess-button'));
  assert.deepStrictEqual(second['preprocess-figure'].figure, first['preprocess-figure'].figure);
  await drawn(page, 'preprocess-figure', '.boxlayer path.box', 10);

  await browser.screenshot('dashboard_main_road');
}));
