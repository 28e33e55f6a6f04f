// The whole dashboard as a new user walks it on the demo project, top to bottom: preprocessing
// (a setting and the button), phenotypes, quality control, annotation of both sources, a
// differential run, principal components, feature clustering, an association with a feature set
// of the differential run, enrichment with the demo's gene-set library. No console error, no
// failed callback, no request leaving 127.0.0.1. Then a reload: every section shows the results
// of the runs made before it, and nothing on disk is replaced.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, pressOf, pickDropdown, drawn, answerFrom, onDemo } = require('../harness');

// The answer of the run `button` starts, once the button is pressed.
async function run(page, record, button, store) {
  const start = record.answers.length;
  await page.locator(`#${button}`).scrollIntoViewIfNeeded();
  await page.click(`#${button}`);
  const answer = await answerFrom(record.answers, start, (a) => pressOf(button)(a) &&
    a.response[store] && typeof a.response[store].data === 'string' && a.response[store].data !== '', `the run of ${button}`);
  return answer.response[store].data;
}

// Every summary a run wrote, with its text, so a reload can be checked to replace none.
function summaries(output) {
  const texts = {};
  for (const folder of ['Differential', 'Decomposition', 'FeatureClustering', 'FeatureAssociation']) {
    const file = path.join(output, folder, 'summary.txt');
    texts[folder] = fs.readFileSync(file, 'utf8');
  }
  return texts;
}

test('demo project: the whole page, then a reload that keeps every result', () => onDemo('whole', async ({ page, browser, record, demo }) => {
  const output = path.join(fs.realpathSync(demo), 'output');

  // Preprocessing: a setting applied with the button.
  await drawn(page, 'preprocess-figure', '.boxlayer path.box', 10);
  await pickDropdown(page, 'preprocess-normalization-dropdown', 'MedianNorm');
  let start = record.answers.length;
  await page.click('#preprocess-button');
  await answerFrom(record.answers, start, (a) => pressOf('preprocess-button')(a) &&
    a.response['preprocess-figure'], 'the preprocessing run');
  assert.match(fs.readFileSync(path.join(output, 'preprocess_settings.txt'), 'utf8'), /MedianNorm/);

  // Phenotypes and quality control.
  await drawn(page, 'profile-distr-fig', '.barlayer .point', 2);
  await pickDropdown(page, 'profile-phenotype-dropdown', 'Stage(Categorical)');
  await drawn(page, 'profile-corr-fig', '.heatmaplayer .hm');
  await drawn(page, 'qc-corr-fig', '.scatterlayer path.point');
  await drawn(page, 'qc-cv-fig', '.barlayer .point');

  // Annotation of both sources.
  await pickDropdown(page, 'annotation-source-dropdown', 'Protein');
  await page.waitForSelector('#annotation-id-datatable a[href^="https://www.uniprot.org/"]');
  await pickDropdown(page, 'annotation-source-dropdown', 'Glycoform');
  await page.waitForSelector('#annotation-id-datatable td[data-dash-column="Gene"]');

  // A differential run, Tumor against Normal.
  await page.waitForSelector('#target-groups-dropdown:has-text("Tumor")');
  await pickDropdown(page, 'refer-groups-dropdown', 'Normal');
  await pickDropdown(page, 'diff-data-source-dropdown', 'Protein');  // beside the Glycoform chosen first
  assert.match(await run(page, record, 'run-diff-button', 'diff-inter'), /Differential\/summary\.txt$/);
  await drawn(page, 'diff-volcano-fig', '.scatterlayer path.point', 50);
  await drawn(page, 'diff-box-fig', '.boxlayer path.box', 2);

  // Principal components and feature clustering.
  assert.match(await run(page, record, 'run-decomposition-button', 'decomposition-inter'), /summary\.txt$/);
  await drawn(page, 'decomposition-figure-1', '.scatterlayer path.point', 10);
  await drawn(page, 'decomposition-figure-2', '.barlayer .point', 2);
  await run(page, record, 'run-feature-clustering-button', 'feature-clustering-inter');
  await drawn(page, 'clustering-figure-1', '.heatmaplayer .hm');

  // An association over a feature set of the differential run.
  await page.waitForSelector('#assoc-feature-set-dropdown');
  await pickDropdown(page, 'assoc-feature-set-dropdown', 'Differential@S-U');
  await pickDropdown(page, 'assoc-target-phenotype-dropdown', 'Stage(Categorical)');
  await page.waitForSelector('#assoc-target-groups-dropdown:has-text("Early")');
  await pickDropdown(page, 'assoc-target-groups-dropdown', 'Late');
  await pickDropdown(page, 'assoc-phenotype-dropdown', 'Stage(Categorical)');
  await run(page, record, 'run-assoc-button', 'phenotype-feature-result-inter');
  await drawn(page, 'assoc-corr-fig', '.scatterlayer path.point', 10);
  await drawn(page, 'assoc-roc-fig', '.scatterlayer path.js-line', 2);

  // Enrichment of that set against the demo's gene-set library.
  await pickDropdown(page, 'enrich-data-source-dropdown', 'Protein');
  await page.waitForSelector('#enrich-feature-set-dropdown:has-text("Differential@")');
  await pickDropdown(page, 'enrich-feature-set-dropdown', 'Differential@S-U');
  start = record.answers.length;
  await pickDropdown(page, 'enrich-gene-sets-dropdown', 'GO_Biological_Process.gmt');
  const chart = (await answerFrom(record.answers, start, (a) => a.response['enrich-ora-fig'] &&
    a.request.includes('GO_Biological_Process.gmt'))).response['enrich-ora-fig'].figure;
  assert.ok(chart.data.length === 1 && chart.data[0].y.length > 0, JSON.stringify(chart.layout.title || {}));
  await drawn(page, 'enrich-ora-fig', '.barlayer .point', chart.data[0].y.length);

  await page.waitForFunction(() => document.title === 'Kalvora Dashboard');
  await browser.screenshot('whole_page');
  assert.deepStrictEqual(record.failures, [], 'no callback may fail');
  const before = summaries(output);

  // A reload shows the last results of every section and replaces none of them.
  await page.reload();
  await drawn(page, 'diff-volcano-fig', '.scatterlayer path.point', 50);
  await drawn(page, 'decomposition-figure-1', '.scatterlayer path.point', 10);
  await drawn(page, 'clustering-figure-1', '.heatmaplayer .hm');
  await drawn(page, 'assoc-corr-fig', '.scatterlayer path.point', 10);
  await page.waitForFunction(() => document.title === 'Kalvora Dashboard');
  assert.deepStrictEqual(summaries(output), before, 'a reload replaces no result');
  assert.match(fs.readFileSync(path.join(output, 'preprocess_settings.txt'), 'utf8'), /MedianNorm/);
  await browser.screenshot('whole_page_after_reload');
}));
