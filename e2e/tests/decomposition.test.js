// The dimensionality-reduction section on the demo project, in the real Dash front end: a press
// of the run button draws the score figure with one trace per phenotype group and the variance
// figure, and choosing another phenotype redraws the score figure with its groups.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, pressOf, pickDropdown, keepFile, answerFrom, onDemo } = require('../harness');

// The groups a phenotype column of the demo's sample-information table forms, a missing value
// counting as "NA".
function groupsOf(infoFile, column) {
  const [header, ...rows] = fs.readFileSync(infoFile, 'utf8').trim().split('\n').map((line) => line.split('\t'));
  const at = header.indexOf(column);
  assert.ok(at > 0, `${column} is a column of ${infoFile}`);
  const missing = new Set(['', 'NA', 'nan', 'NaN']);
  return [...new Set(rows.map((cells) => (missing.has(cells[at] || '') ? 'NA' : cells[at])))].sort();
}

// The legend of a graph once it shows `names` (sorted), kept scrolled into view: Dash graphs
// draw only on screen.
async function legendShows(page, id, names) {
  await page.waitForFunction(([graphId, expected]) => {
    const graph = document.getElementById(graphId);
    if (graph) graph.scrollIntoView({ block: 'center' });
    const shown = [...document.querySelectorAll(`#${graphId} .legendtext`)].map((t) => t.textContent).sort();
    return JSON.stringify(shown) === JSON.stringify(expected);
  }, [id, names], { polling: 250 });
}

test('demo project: principal components from the run button to both figures', () => onDemo('pca', async ({ page, browser, answers, demo }) => {
  const info = path.join(demo, 'clinical_information3.txt');

  // The page-load chain fills the section's dropdowns.
  await page.waitForSelector('#decomposition-figure-phenotype-dropdown:has-text("Pathological_Status")');
  await page.locator('#run-decomposition-button').scrollIntoViewIfNeeded();
  await page.waitForSelector('#decomposition-data-source-dropdown:has-text("Glycoform")');

  const start = answers.length;
  await page.click('#run-decomposition-button');
  const run = await answerFrom(answers, start, (a) => a.response['decomposition-inter'] &&
    typeof a.response['decomposition-inter'].data === 'string' && pressOf('run-decomposition-button')(a), 'the run');
  const summary = run.response['decomposition-inter'].data;
  assert.match(summary, /Decomposition\/summary\.txt$/);
  // The figure drawn from the run's summary (the press also calls the figures with the store's
  // previous value, and the summary's arrival before the source dropdown's answers placeholders).
  const drawnFromRun = (id) => (a) => a.response[id] && a.response[id].figure.data.length > 0 &&
    a.request.includes(JSON.stringify(summary));

  const status = groupsOf(info, 'Pathological_Status');
  const scores = (await answerFrom(answers, start, drawnFromRun('decomposition-figure-1')))
    .response['decomposition-figure-1'].figure;
  assert.deepStrictEqual(scores.data.map((t) => t.name).sort(), status, 'one trace per phenotype group');
  assert.match(scores.layout.xaxis.title.text, /^PC1 \(\d+\.\d%\)$/);
  await legendShows(page, 'decomposition-figure-1', status);

  const variance = (await answerFrom(answers, start, drawnFromRun('decomposition-figure-2')))
    .response['decomposition-figure-2'].figure;
  assert.strictEqual(variance.data.length, 3);
  assert.strictEqual(variance.data[2].y.length, 20);
  await page.waitForFunction(() => {
    document.getElementById('decomposition-figure-2').scrollIntoView({ block: 'center' });
    return document.querySelectorAll('#decomposition-figure-2 .barlayer .point').length >= 20;
  }, null, { polling: 250 });

  // Another phenotype redraws the score figure with its own groups.
  const stage = groupsOf(info, 'Stage(Categorical)');
  const before = answers.length;
  await page.locator('#decomposition-figure-phenotype-dropdown').scrollIntoViewIfNeeded();
  await pickDropdown(page, 'decomposition-figure-phenotype-dropdown', 'Stage(Categorical)');
  const redrawn = (await answerFrom(answers, before, (a) => a.response['decomposition-figure-1'] &&
    a.request.includes('"value":"Stage(Categorical)"'))).response['decomposition-figure-1'].figure;
  assert.deepStrictEqual(redrawn.data.map((t) => t.name).sort(), stage);
  assert.strictEqual(redrawn.layout.legend.title.text, 'Stage');
  await legendShows(page, 'decomposition-figure-1', stage);

  await browser.screenshot('decomposition');
  keepFile('decomposition_card.png', await page.locator('#decomposition-card').screenshot());
}));
