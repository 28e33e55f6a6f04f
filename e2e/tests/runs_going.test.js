// What the page shows while runs compute, with runs held by the server (kalvora_gated). A page
// loaded while the runs of all four run sections are going draws every other section at once; each
// section whose result waits shows the choices of the run going and a line that says a run is
// going, its spinner turning beside the words; once the runs end, each draws the result of those
// choices. A line under a press that computes no longer asks for that press, and no spinner stands
// over a line's words.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, budget, pickDropdown, answerFrom, drawn, holdNext, onDemo, log2, inputReads, dropdownShows } = require('../harness');
const { runGates } = require('../gates');

const gates = runGates();
const gated = { kalvora: gates.kalvora, env: (folder) => gates.env(folder) };

// Each run section: its button, a step its run is held at, its message line and its result store.
const sections = [
  { button: 'run-feature-clustering-button', step: '_feature_clustering.txt', line: 'loading-output-feature-clustering',
    store: 'feature-clustering-inter' },
  { button: 'run-diff-button', step: '_diff.txt', line: 'loading-output-diff-calculation', store: 'diff-inter' },
  { button: 'run-decomposition-button', step: '_PCA_score.txt', line: 'loading-output-decomposition',
    store: 'decomposition-inter' },
  { button: 'run-assoc-button', step: 'correlation.txt', line: 'loading-output-phenotype-feature-1',
    store: 'phenotype-feature-result-inter' },
];
const chartLine = 'loading-output-phenotype-enrich-figure1';

// How the message line `id` stands: whether it says that a run is going (the sentence above its
// words open, its own spinner turning in its margin), the words it shows, and how far the spinners
// shown beside it stand from its words (negative: over them).
function lineState(page, id) {
  return page.evaluate((lineId) => {
    const line = document.getElementById(lineId);
    const loading = line.parentElement.parentElement;  // the Loading's outer box, and its spinner's layer
    const wordsLeft = line.getBoundingClientRect().left;
    const rights = [];
    const layer = loading.children[1];
    if (layer && layer.firstElementChild && getComputedStyle(layer).display !== 'none') {
      const spinner = layer.firstElementChild.getBoundingClientRect();
      if (spinner.width > 0) rights.push(spinner.right);
    }
    const before = getComputedStyle(line, '::before');
    const after = getComputedStyle(line, '::after');
    const turning = after.visibility === 'visible' && after.animationName.includes('kalvora-turn');
    if (turning) {
      const edge = (v) => parseFloat(v) || 0;
      rights.push(loading.getBoundingClientRect().left + edge(after.left) + edge(after.width) +
        edge(after.borderLeftWidth) + edge(after.borderRightWidth));
    }
    return {
      says: before.content.includes('A run is going') && before.maxHeight !== '0px',
      turning,
      words: line.innerText.trim(),
      gap: rights.length ? wordsLeft - Math.max(...rights) : null,
    };
  }, id);
}

// The state of line `id` once `ready` holds of it, or as it stands when the step's wait ends.
async function lineWhen(page, id, ready) {
  const until = Date.now() + budget.step;
  for (;;) {
    const state = await lineState(page, id);
    if (ready(state) || Date.now() > until) return state;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
}
const going = (state) => state.says && state.turning;

test('a page loaded while every run section computes draws the others, and each waiting section says a run is going', () => onDemo('runs-going', async ({ page, answers, demo }) => {
  const summary = (folder) => {
    const file = path.join(demo, 'output', folder, 'summary.txt');
    return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
  };
  await page.waitForSelector('#decomposition-data-source-dropdown:has-text("Glycoform")');
  await drawn(page, 'clustering-figure-1', '.heatmaplayer image', 3);

  // Each section pressed with a choice its kept result does not have, and held.
  await page.fill('#clustering-number-input', '5');
  await page.fill('#diff-fdr-input', '0.3');
  await pickDropdown(page, 'decomposition-data-source-dropdown', 'Protein');
  await pickDropdown(page, 'assoc-target-phenotype-dropdown', 'Stage(Categorical)');
  await page.waitForSelector('#assoc-target-groups-dropdown:has-text("Early")');
  await pickDropdown(page, 'assoc-target-groups-dropdown', 'Late');
  await pickDropdown(page, 'assoc-phenotype-dropdown', 'Stage(Categorical)');
  assert.doesNotMatch(summary('FeatureAssociation'), /Stage\(Categorical\)/);
  // The association first: its press waits in the page for the feature sets the others' presses find.
  for (const { button, step } of [...sections].reverse()) {
    gates.close(button, step);
    await page.locator(`#${button}`).scrollIntoViewIfNeeded();
    await page.click(`#${button}`);
    await gates.held(button);
  }
  const reloaded = answers.length;
  await page.reload();

  // The sections without a run going are drawn while the runs are held.
  await drawn(page, 'preprocess-figure', '.boxlayer path.box', 10);
  await drawn(page, 'qc-cv-fig', '.barlayer .point');
  await page.waitForSelector('#annotation-id-datatable td[data-dash-column]');
  await page.waitForSelector('#enrich-data-source-dropdown:has-text("Glycoform")');
  // Each waiting section shows the choices of its run going, and says the run is going beside the
  // spinner it turns; so does the enrichment chart, which follows the sets those runs find.
  assert.strictEqual(await inputReads(page, 'clustering-number-input', '5'), '5');
  assert.strictEqual(await inputReads(page, 'diff-fdr-input', '0.3'), '0.3');
  assert.match(await dropdownShows(page, 'decomposition-data-source-dropdown', 'Protein'), /Protein/);
  assert.match(await dropdownShows(page, 'assoc-phenotype-dropdown', 'Stage(Categorical)'), /Stage\(Categorical\)/);
  assert.match(await dropdownShows(page, 'assoc-target-groups-dropdown', 'Late'), /Late/);
  for (const id of [...sections.map((s) => s.line), chartLine]) {
    const state = await lineWhen(page, id, going);
    assert.ok(going(state), `${id} says a run is going: ${JSON.stringify(state)}`);
    assert.ok(state.gap >= 0, `${id}: a spinner stands over its words: ${JSON.stringify(state)}`);
  }
  // All that was seen while the runs were still held: no result has come yet.
  for (const { store } of sections)
    assert.ok(!answers.slice(reloaded).some((a) => a.response[store] && a.response[store].data), `${store} came before the run ended`);

  // Let through, each run draws its result, with the choices shown, and its line says no more.
  const start = answers.length;
  for (const { button } of sections) gates.open(button);
  for (const { store } of sections)
    await answerFrom(answers, start, (a) => a.response[store] && a.response[store].data, `${store} once the run ended`);
  for (const id of [...sections.map((s) => s.line), chartLine]) {
    const state = await lineWhen(page, id, (s) => !s.says && !s.turning);
    assert.ok(!state.says && !state.turning, `${id} still says a run is going: ${JSON.stringify(state)}`);
  }
  assert.match(summary('FeatureClustering'), /\t5\t/);
  assert.match(summary('Differential'), /\t0\.3\t/);
  assert.match(summary('Decomposition'), /Protein/);
  assert.match(summary('FeatureAssociation'), /Stage\(Categorical\)/);
  assert.strictEqual(await page.inputValue('#clustering-number-input'), '5');
  assert.strictEqual(await page.inputValue('#diff-fdr-input'), '0.3');
  assert.match(await page.locator('#assoc-phenotype-dropdown').innerText(), /Stage\(Categorical\)/);
}, gated));

test('a line under a press computing does not ask for that press, and no spinner stands over its words', () => onDemo('running-line', async ({ page, answers }) => {
  const line = 'loading-output-feature-clustering';
  const asks = 'press "Refresh Clustering"';
  await drawn(page, 'clustering-figure-1', '.heatmaplayer image', 3);
  // The clustered source, Glycoform, is the one the preprocessing card shows first: another first.
  await page.locator('#preprocess-source-dropdown').scrollIntoViewIfNeeded();
  const shown = answers.length;
  await pickDropdown(page, 'preprocess-source-dropdown', 'Protein');
  await answerFrom(answers, shown, (a) => a.response['preprocess-figure'], 'the preprocessing figure of Protein');
  await log2(page, answers, 'Glycoform');
  assert.ok((await lineWhen(page, line, (s) => s.words.includes(asks))).words.includes(asks),
    'the clustering line asks for a press once its matrix changed');

  gates.close('clustering', '_feature_clustering.txt');
  await page.locator('#run-feature-clustering-button').scrollIntoViewIfNeeded();
  await page.click('#run-feature-clustering-button');
  await gates.held('clustering');
  const state = await lineWhen(page, line, going);
  assert.ok(going(state), `the line says a run is going: ${JSON.stringify(state)}`);
  assert.ok(!state.words.includes(asks), `the line asks for the press computing: ${state.words}`);
  assert.ok(state.gap >= 0, `a spinner stands over the line's words: ${JSON.stringify(state)}`);

  // The heatmap the run's result asks for, held: its line's own spinner turns beside the words.
  const heatmap = await holdNext(page, (body) => JSON.parse(body).output.startsWith('..clustering-figure-1.figure'));
  const start = answers.length;
  gates.open('clustering');
  await answerFrom(answers, start, (a) => a.response['feature-clustering-inter'], 'the press');
  await heatmap.held;
  const figureLine = await lineWhen(page, 'loading-output-clustering-figure-1', (s) => s.gap !== null && s.words !== '');
  assert.ok(figureLine.words !== '' && figureLine.gap >= 0, `a spinner stands over the figure line's words: ${JSON.stringify(figureLine)}`);
  // Nor does a spinner coming or going move what stands below its line.
  const below = () => page.evaluate(() => document.getElementById('clustering-figure-1').getBoundingClientRect().top -
    document.getElementById('loading-output-clustering-figure-1').getBoundingClientRect().bottom);
  const whileTurning = await below();
  heatmap.release();
  await heatmap.stop();
  await lineWhen(page, 'loading-output-clustering-figure-1', (s) => s.gap === null);
  assert.strictEqual(await below(), whileTurning, 'the heatmap moved as its spinner went');
  const after = await lineWhen(page, line, (s) => !s.says && !s.words.includes(asks));
  assert.ok(!after.says && !after.words.includes(asks), `after the press: ${JSON.stringify(after)}`);
}, gated));
