// The association section on the demo project, in the real Dash front end: a differential run
// fills the feature-set choices, the card's line follows its choices, an association run for a
// categorical phenotype draws the correlation scatter and the ROC curve of the first feature,
// without a callback or console error; a reload draws them again under the choices of the run.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, pressOf, openList, closeLists, pickDropdown, answerFrom, drawn, onDemo } = require('../harness');

test('demo project: feature sets from a differential run, then an association run', () => onDemo('assoc', async ({ page, browser, answers, demo }) => {
  // A differential run, Tumor against Normal.
  await page.waitForSelector('#phenotype-dropdown:has-text("Pathological_Status")');
  await page.waitForSelector('#target-groups-dropdown:has-text("Tumor")');
  let start = answers.length;
  await page.locator('#run-diff-button').scrollIntoViewIfNeeded();
  await page.click('#run-diff-button');
  await answerFrom(answers, start, (a) => pressOf('run-diff-button')(a) && a.response['diff-inter'] && a.response['diff-inter'].data,
    'the differential run');

  // Its sets reach the association's feature-set dropdown.
  const sets = await answerFrom(answers, start, (a) => a.response['assoc-feature-set-dropdown'] &&
    a.response['assoc-feature-set-dropdown'].options.some((o) => o.value === 'Differential@S-U'));
  assert.deepStrictEqual(sets.response['assoc-feature-set-dropdown'].options.map((o) => o.value).slice(0, 5),
    ['All Features', 'Differential@S-U', 'Differential@U', 'Differential@S-D', 'Differential@D']);
  await (await openList(page, 'assoc-feature-set-dropdown')).locator('[role="option"]', { hasText: 'Differential@U' }).waitFor();
  await closeLists(page);

  // The tumour stage against every protein, over the staged tumours. The card's line, which
  // said that the first phenotype offers no class, follows each choice before any press, and
  // goes once the choices can give an association; nothing runs until the press.
  const lineReads = (pattern) => page.waitForFunction((source) => new RegExp(source)
    .test(document.getElementById('loading-output-phenotype-feature-1').textContent), pattern.source);
  await lineReads(/^"Type\(s\)" offers no class of samples for the phenotype 'Pathological_Status' in "Phenotype"/);
  const chosenFrom = answers.length;
  await pickDropdown(page, 'assoc-target-phenotype-dropdown', 'Stage(Categorical)');
  await page.waitForSelector('#assoc-target-groups-dropdown:has-text("Early")');
  await lineReads(/^(?![\s\S]*offers no class)/);
  await pickDropdown(page, 'assoc-target-groups-dropdown', 'Late');
  const lastFrom = answers.length;
  await pickDropdown(page, 'assoc-phenotype-dropdown', 'Stage(Categorical)');
  const last = await answerFrom(answers, lastFrom, (a) => a.response['loading-output-phenotype-feature-1'] &&
    JSON.parse(a.request).inputs.some((i) => i.id === 'assoc-phenotype-dropdown' && i.value === 'Stage(Categorical)'),
  'the line after the last choice');
  assert.strictEqual(last.response['loading-output-phenotype-feature-1'].children, '');
  await page.locator('#loading-output-phenotype-feature-1 .kalvora-message').waitFor({ state: 'detached' });
  const followed = answers.slice(chosenFrom).filter((a) => a.response['loading-output-phenotype-feature-1']);
  assert.ok(followed.every((a) => !a.response['phenotype-feature-result-inter']), 'the store is left as it is');
  assert.ok(!fs.existsSync(path.join(demo, 'output', 'FeatureAssociation', 'summary.txt')), 'nothing runs before the press');
  start = answers.length;
  await page.locator('#run-assoc-button').scrollIntoViewIfNeeded();
  await page.click('#run-assoc-button');
  const run = await answerFrom(answers, start, (a) => a.response['phenotype-feature-result-inter'] &&
    pressOf('run-assoc-button')(a) && a.request.includes('Late'), 'the association run');
  const summary = run.response['phenotype-feature-result-inter'].data;
  assert.match(summary, /FeatureAssociation\/summary\.txt$/);
  const fromRun = (output) => (a) => a.request.includes(`"output":"..${output}`) && a.request.includes(JSON.stringify(summary));
  const corr = (await answerFrom(answers, start, fromRun('assoc-corr-fig.figure'))).response;
  assert.ok(corr['assoc-corr-fig'].figure.data[0].x.length >= 100, 'one point per tested protein');
  const first = corr['assoc-roc-figure-feature-dropdown'].value;
  const roc = (await answerFrom(answers, start, (a) => a.response['assoc-roc-fig'] &&
    a.request.includes(JSON.stringify(first)) && a.request.includes(JSON.stringify(summary)))).response;
  assert.match(roc['assoc-roc-fig'].figure.layout.title.text, /^AUC:\d\.\d\d$/);

  assert.ok(await drawn(page, 'assoc-corr-fig', '.scatterlayer path.point', 100) >= 100, 'correlation points');
  await drawn(page, 'assoc-roc-fig', '.scatterlayer path.js-line', 2);
  await page.waitForSelector('#assoc-roc-fig .gtitle:has-text("AUC:")');

  await browser.screenshot('association');

  // After a reload each choice comes back through its own chain (sample phenotype, then its
  // groups), not the page's first choices (Pathological_Status, Tumor).
  await page.reload();
  await drawn(page, 'assoc-corr-fig', '.scatterlayer path.point', 100);
  await page.waitForSelector('#assoc-target-phenotype-dropdown:has-text("Stage(Categorical)")');
  await page.waitForSelector('#assoc-phenotype-dropdown:has-text("Stage(Categorical)")');
  await page.waitForFunction(() => {
    const shown = document.querySelector('#assoc-target-groups-dropdown').innerText;
    return shown.includes('Early') && shown.includes('Late');
  }, null, { polling: 250 });
}));
