// The main road of the dashboard on the demo project, in the real Dash front end: the page
// comes alive without a callback error, the preprocessing, phenotype and QC figures draw, a
// differential run draws its volcano and box plots, and preprocessing is repeatable and tells
// what its matrix lost, and the sections computed from the matrix it replaced say so at once.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const budget = require('../budget');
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

// The line above the preprocessing figure, once it matches `pattern`.
async function lossLine(page, pattern) {
  await page.waitForFunction((source) => new RegExp(source)
    .test(document.getElementById('loading-output-preprocess-figure').innerText.trim()), pattern.source);
  return (await page.locator('#loading-output-preprocess-figure').innerText()).trim();
}

// Waits until the last line of each message line `id` of `lines` reads its text (a line may say
// first what its run left out), and returns the last line each reads.
async function linesRead(page, lines) {
  await page.waitForFunction((wanted) => Object.entries(wanted)
    .every(([id, text]) => document.getElementById(id).innerText.trim().split('\n').pop() === text), lines);
  return page.evaluate((ids) => Object.fromEntries(ids.map((id) => [id,
    document.getElementById(id).innerText.trim().split('\n').pop()])), Object.keys(lines));
}

// The features of a source's preprocessed matrix in the demo project, its file named by `prefix`.
function writtenFeatures(demo, prefix) {
  const folder = path.join(demo, 'output', 'Preprocess');
  const file = fs.readdirSync(folder).find((name) => name.startsWith(prefix) && name.endsWith('_preprocess.txt'));
  return fs.readFileSync(path.join(folder, file), 'utf8').split('\n')[0].split('\t').length - 1;
}

test('demo project: main road from preprocessing to differential expression', () => onDemo('demo', async ({ page, browser, answers, demo }) => {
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

  // The differential, principal components and clustering of the first load were computed from
  // the matrix the press replaced: each says so at once, as a reload will (the clustering under
  // its button and above its heatmap).
  const stale = (button) => `These results were computed before the preprocessed matrix of 'Glycoform' changed: press "${button}" to compute them again.`;
  const staleLines = {
    'loading-output-diff-calculation': stale('Refresh diff'),
    'loading-output-decomposition': stale('Refresh DECOMP'),
    'loading-output-feature-clustering': stale('Refresh Clustering'),
    'loading-output-clustering-figure-1': stale('Refresh Clustering'),
  };
  await linesRead(page, staleLines);

  // What the pressed matrix lost is told once on the card, above its figure, and counts the
  // features of the matrix written; another source and back, it is told again.
  const told = await lossLine(page, /no logarithm/);
  assert.match(told, /^Source 'Glycoform': \d+ values \(zero or negative\) have no logarithm and were taken as missing; /);
  const about = (await page.locator('.kalvora-message').allInnerTexts())
    .filter((line) => line.includes("'Glycoform'") && !Object.values(staleLines).some((stale) => line.includes(stale)));
  assert.deepStrictEqual(about, [told]);
  const [, kept] = told.match(/\((\d+) kept\)\.$/) || [];
  assert.strictEqual(Number(kept), writtenFeatures(demo, 'glycoform'), told);
  // The sections already say it: drawing the preprocessing figure again writes none of their lines
  // and asks none of their runs.
  const lineWriters = ['loading-output-diff-calculation.children@matrix', 'loading-output-decomposition.children@matrix',
    'loading-output-feature-clustering.children@matrix', 'loading-output-phenotype-feature-1.children@choices'];
  const followed = lineWriters.map((output) => page.waitForResponse((r) => {
    const request = r.request().postData() || '';
    return r.url().endsWith('/_dash-update-component') && request.includes(`"output":"..${output}`) &&
      request.includes('"changedPropIds":["loading-output-preprocess-figure.children"]');
  }, { timeout: budget.step }));
  const asked = [];
  const askedRun = (r) => {
    const { output } = JSON.parse(r.postData() || '{}');
    if (r.url().endsWith('/_dash-update-component') && /^\.\.(diff|decomposition|feature-clustering|phenotype-feature-result)-inter\.data\.\.\./.test(output || '')) asked.push(output);
  };
  page.on('request', askedRun);
  await pickDropdown(page, 'preprocess-source-dropdown', 'Protein');
  await lossLine(page, /^Source 'Protein'/);
  assert.deepStrictEqual((await Promise.all(followed)).map((r) => r.status()), [204, 204, 204, 204]);
  page.off('request', askedRun);
  assert.deepStrictEqual(asked, [], 'no run is asked');
  await pickDropdown(page, 'preprocess-source-dropdown', 'Glycoform');
  assert.strictEqual(await lossLine(page, /^Source 'Glycoform'/), told);
  assert.deepStrictEqual(await linesRead(page, staleLines), staleLines);
  await browser.screenshot('dashboard_main_road');

  // A reload says the same.
  await page.reload();
  await drawn(page, 'clustering-figure-1', '.heatmaplayer .hm');
  assert.deepStrictEqual(await linesRead(page, staleLines), staleLines);
}));
