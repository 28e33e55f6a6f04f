// A page loaded again while a section's run computes shows, in each section, the choices of the
// result it draws: the run's result reaches the reloaded page once the run has ended, and so do
// the choices it was computed with. Each run is held by the server (kalvora_gated) while the page
// loads again, and let through once the reloaded page has asked for the section's controls.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, pickDropdown, answerFrom, onDemo, inputReads, dropdownShows } = require('../harness');
const { runGates } = require('../gates');

const gates = runGates();

const isCallback = (r) => r.url().endsWith('/_dash-update-component');

// Presses `button` with the gate closed on the step `step` of its run, loads the page again while
// the run is held there, and opens the gate once the reloaded page has sent the calls that fill
// the controls `controls` ("id.property" among their outputs) and the server has had a moment to
// take them. Resolves once the reloaded page has the section's result in its store `store`.
async function reloadWhileHeld(page, answers, { button, step, controls, store }) {
  gates.close(button, step);
  await page.locator(`#${button}`).scrollIntoViewIfNeeded();
  await page.click(`#${button}`);
  await gates.held(button);
  const asked = controls.map((control) => page.waitForRequest((r) => isCallback(r) &&
    JSON.parse(r.postData() || '{}').output.includes(`.${control}..`)));
  const start = answers.length;
  await page.reload();
  await Promise.all(asked);
  await new Promise((resolve) => setTimeout(resolve, 500));
  gates.open(button);
  await answerFrom(answers, start, (a) => a.response[store] && a.response[store].data, `${store} after the reload`);
}

test('a page loaded again during a run shows the choices of the result it draws', () => onDemo('reload-runs', async ({ page, answers, demo }) => {
  const out = path.join(demo, 'output');
  const summary = (folder) => { const file = path.join(out, folder, 'summary.txt'); return fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : ''; };
  await page.waitForSelector('#clustering-source-dropdown:has-text("Glycoform")');
  await page.waitForSelector('#decomposition-data-source-dropdown:has-text("Glycoform")');

  // Each section pressed with a choice its kept result does not have.
  assert.doesNotMatch(summary('FeatureClustering'), /\t5\t/);
  await page.fill('#clustering-number-input', '5');
  await reloadWhileHeld(page, answers, { button: 'run-feature-clustering-button', step: '_feature_clustering.txt',
    controls: ['clustering-number-input.value', 'clustering-phenotype-dropdown.value'], store: 'feature-clustering-inter' });
  assert.match(summary('FeatureClustering'), /\t5\t/);
  assert.strictEqual(await inputReads(page, 'clustering-number-input', '5'), '5');

  assert.doesNotMatch(summary('Differential'), /\t0\.3\t/);
  await page.fill('#diff-fdr-input', '0.3');
  await reloadWhileHeld(page, answers, { button: 'run-diff-button', step: '_diff.txt',
    controls: ['diff-fdr-input.value', 'phenotype-dropdown.value'], store: 'diff-inter' });
  assert.match(summary('Differential'), /\t0\.3\t/);
  assert.strictEqual(await inputReads(page, 'diff-fdr-input', '0.3'), '0.3');

  assert.doesNotMatch(summary('Decomposition'), /Protein/);
  await pickDropdown(page, 'decomposition-data-source-dropdown', 'Protein');
  await reloadWhileHeld(page, answers, { button: 'run-decomposition-button', step: '_PCA_score.txt',
    controls: ['decomposition-data-source-dropdown.value'], store: 'decomposition-inter' });
  assert.match(summary('Decomposition'), /Protein/);
  assert.match(await dropdownShows(page, 'decomposition-data-source-dropdown', 'Protein'), /Protein/);

  await pickDropdown(page, 'assoc-target-phenotype-dropdown', 'Stage(Categorical)');
  await page.waitForSelector('#assoc-target-groups-dropdown:has-text("Early")');
  await pickDropdown(page, 'assoc-target-groups-dropdown', 'Late');
  await pickDropdown(page, 'assoc-phenotype-dropdown', 'Stage(Categorical)');
  assert.doesNotMatch(summary('FeatureAssociation'), /Stage\(Categorical\)/);
  await reloadWhileHeld(page, answers, { button: 'run-assoc-button', step: 'correlation.txt',
    controls: ['assoc-phenotype-dropdown.value', 'assoc-target-phenotype-dropdown.value'],
    store: 'phenotype-feature-result-inter' });
  assert.match(summary('FeatureAssociation'), /Stage\(Categorical\)/);
  assert.match(await dropdownShows(page, 'assoc-phenotype-dropdown', 'Stage(Categorical)'), /Stage\(Categorical\)/);
  assert.match(await dropdownShows(page, 'assoc-target-phenotype-dropdown', 'Stage(Categorical)'), /Stage\(Categorical\)/);
}, { kalvora: gates.kalvora, env: (folder) => gates.env(folder) }));
