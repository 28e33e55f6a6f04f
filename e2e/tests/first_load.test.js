// The first load of a fresh demo project, five times (each a new project, one browser): the page
// calls each section's run before the callbacks filling its phenotype and groups have answered,
// yet every load draws the volcano, the box plot and the clustering heatmap of the choices the
// page shows, with no message but what the load has to tell: the features the default
// missing-value filter removed from the source drawn, above its figure, the association's request
// for a phenotype of classes, and the enrichment's request for the one choice the page leaves to
// the user, a gene-set library. Then a new clustering phenotype, unpressed, calls nothing.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, startServer, openPage, openList, closeLists, pickDropdown, watchPage, quiet, recordAnswers, freePort, drawn } = require('../harness');

const LOADS = 5;

// The first row of a section's summary as {column: text}; null when the section has none.
function summaryRow(output, folder) {
  const file = path.join(output, folder, 'summary.txt');
  if (!fs.existsSync(file)) return null;
  const [header, first] = fs.readFileSync(file, 'utf8').split('\n').map((line) => line.split('\t'));
  return Object.fromEntries(header.map((name, i) => [name, first[i]]));
}

// What a dropdown shows, as the user reads it.
async function shown(page, id) {
  return (await page.locator(`#${id}`).innerText()).trim();
}

// Picks, in the dropdown `id`, an option other than the one it shows, and returns its text.
async function chooseAnother(page, id) {
  const before = await shown(page, id);
  const other = (await openList(page, id)).locator('[role="option"]').filter({ hasNotText: before }).first();
  const text = (await other.innerText()).trim();
  await other.click();
  await closeLists(page);
  await page.waitForFunction(([dropdown, wanted]) => document.getElementById(dropdown).innerText.trim() === wanted,
    [id, text]);
  return text;
}

// Resolves once every section's chain has come to its last callback, which waits for the run.
async function lastOfChains(tracker, start) {
  const last = ['diff-box-fig.figure', 'decomposition-figure-1.figure', 'clustering-figure-1.figure',
    'assoc-roc-fig.figure'];
  for (const until = Date.now() + 300000; Date.now() < until;) {
    const answered = tracker.answers.slice(start).map((a) => a.output);
    if (last.every((output) => answered.some((key) => key.includes(output)))) return;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  throw new Error('the first load did not come to the end of its chains');
}

// Presses `button` and waits for the answer of its run, whose first output is `output`.
async function press(page, button, output) {
  await page.locator(`#${button}`).scrollIntoViewIfNeeded();
  const [answer] = await Promise.all([
    page.waitForResponse((r) => r.url().endsWith('/_dash-update-component') &&
      (r.request().postData() || '').includes(`"output":"..${output}`) &&
      (r.request().postData() || '').includes(`"changedPropIds":["${button}.n_clicks"]`)),
    page.click(`#${button}`),
  ]);
  assert.strictEqual(answer.status(), 200);
}

// Every section of a first load: its figures drawn from the results of the choices it shows.
async function checkFirstLoad(page, output) {
  const diff = summaryRow(output, 'Differential');
  assert.ok(diff, 'the differential ran');
  assert.deepStrictEqual(
    [await shown(page, 'phenotype-dropdown'), await shown(page, 'target-groups-dropdown'),
      await shown(page, 'refer-groups-dropdown')],
    [diff.Phenotype, diff.TargetGroup, diff.RefGroup]);
  assert.ok(await drawn(page, 'diff-volcano-fig', '.scatterlayer path.point', 50) >= 50, 'volcano points');
  await drawn(page, 'diff-box-fig', '.boxlayer path.box', 2);
  const ticks = await page.locator('#diff-box-fig .xtick text').allTextContents();
  assert.deepStrictEqual(ticks.sort(), [diff.TargetGroup, diff.RefGroup].sort());

  const clustering = summaryRow(output, 'FeatureClustering');
  assert.ok(clustering, 'the clustering ran');
  assert.strictEqual(await shown(page, 'clustering-phenotype-dropdown'), clustering.Phenotype);
  assert.strictEqual(await shown(page, 'clustering-figure-source'), clustering.Source);
  await drawn(page, 'clustering-figure-1', '.heatmaplayer image', 3);

  const phenotype = await shown(page, 'decomposition-figure-phenotype-dropdown');
  await drawn(page, 'decomposition-figure-1', '.scatterlayer path.point', 10);
  assert.strictEqual(await page.locator('#decomposition-figure-1 .legendtitletext').textContent(),
    phenotype.replace('(Categorical)', ''));

  // The demo's first phenotype has no tag: it offers no class of samples, so the association
  // waits for a press, its figures stay empty, and its line says what to choose.
  assert.strictEqual(summaryRow(output, 'FeatureAssociation'), null);
  assert.strictEqual(await shown(page, 'assoc-target-phenotype-dropdown'), diff.Phenotype);
  assert.strictEqual(await shown(page, 'assoc-target-groups-dropdown'), '');
  assert.strictEqual(await page.locator('#assoc-corr-fig .scatterlayer path.point').count(), 0);
  const noClass = `"Type(s)" offers no class of samples for the phenotype '${diff.Phenotype}' in "Phenotype": ` +
    'choose there a phenotype read as categorical (its name tagged "(Categorical)").';
  assert.deepStrictEqual(await page.locator('#loading-output-phenotype-feature-1 .kalvora-message').allInnerTexts(),
    [noClass]);

  const lines = (await page.locator('.kalvora-message').allInnerTexts()).filter((line) => line !== noClass);
  const filtered = (source) => `Source '${source}': the missing-value filter \\("3\\. Max Missing ratio \\(%\\)"\\) ` +
    'removed \\d+ of its \\d+ features \\(\\d+ kept\\)\\.';
  assert.strictEqual(lines.length, 4, `message lines: ${JSON.stringify(lines)}`);
  // Only the source drawn is told, above its figure: nothing under the button outlives its matrix.
  assert.strictEqual(lines.filter((line) => line.startsWith('Source ')).length, 1, JSON.stringify(lines));
  assert.match((await page.locator('#loading-output-preprocess-figure').innerText()).trim(),
    new RegExp(`^${filtered('Glycoform')}$`));
  // The principal components and the clustering say which of the matrix's features they left out.
  const kept = Number(lines[0].match(/\((\d+) kept\)/)[1]);
  for (const [analysis, line] of [['Principal components', lines[1]], ['Clustering', lines[2]]]) {
    const [, used, missing] = line.match(new RegExp(`^${analysis} of 'Glycoform': (\\d+) of the matrix's ${kept} ` +
      'features used; left out: (\\d+) for a missing value in some sample\\. An imputation \\("4\\. Imputation", ' +
      'then "Refresh Preprocess"\\) fills the missing values and keeps those features\\.$')) || [];
    assert.strictEqual(Number(used) + Number(missing), kept, line);
  }
  assert.strictEqual(lines[3], 'Choose a gene-set library ("Gene sets").');
}

test('fresh demo projects: every first load draws the choices it shows', async () => {
  const kalvora = process.env.KALVORA_E2E_KALVORA;
  assert.ok(kalvora, 'KALVORA_E2E_KALVORA names the kalvora binary');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-e2e-first-load-'));
  const browser = await openPage('about:blank', { viewport: { width: 1400, height: 1000 } });
  const { page } = browser;
  const tracker = await watchPage(page);
  const record = recordAnswers(page);
  let requests = 0;
  page.on('request', (r) => { if (r.url().endsWith('/_dash-update-component')) requests++; });
  const stops = [];
  try {
    for (let load = 1; load <= LOADS; load++) {
      const demo = path.join(folder, `demo${load}`);
      const app = await startServer(kalvora, ['demo', demo, '--port', String(await freePort())]);
      try {
        // The page may pause for a while between levels of its first calls: it is done once the
        // last callbacks of every section's chain have answered and it has gone quiet.
        const start = tracker.answers.length;
        await page.goto(app.url);
        await lastOfChains(tracker, start);
        await quiet(page, tracker);
        const output = path.join(fs.realpathSync(demo), 'output');
        await checkFirstLoad(page, output);
        // Each section's run is called once, after every callback feeding it.
        for (const run of ['diff-inter.data', 'decomposition-inter.data', 'feature-clustering-inter.data',
          'phenotype-feature-result-inter.data']) {
          const calls = tracker.answers.slice(start).filter((a) => a.output.startsWith(`..${run}...`));
          assert.strictEqual(calls.length, 1, `${run} called ${calls.length} times`);
        }
        if (load < LOADS) continue;

        // The choices that a clustering run would reset, each moved off its first value: a
        // second figure source needs a clustering of both sources, the ROC feature an
        // association, pressed with a categorical phenotype.
        await pickDropdown(page, 'clustering-source-dropdown', 'Protein');
        await press(page, 'run-feature-clustering-button', 'feature-clustering-inter.data');
        await pickDropdown(page, 'assoc-target-phenotype-dropdown', 'Stage(Categorical)');
        await page.waitForSelector('#assoc-target-groups-dropdown:has-text("Early")');
        await pickDropdown(page, 'assoc-target-groups-dropdown', 'Late');
        await pickDropdown(page, 'assoc-phenotype-dropdown', 'Stage(Categorical)');
        await press(page, 'run-assoc-button', 'phenotype-feature-result-inter.data');
        await quiet(page, tracker);
        const kept = {};
        for (const id of ['clustering-figure-source', 'assoc-roc-figure-feature-dropdown', 'assoc-feature-set-dropdown',
          'enrich-feature-set-dropdown']) kept[id] = await chooseAnother(page, id);
        await quiet(page, tracker);
        const summary = path.join(output, 'FeatureClustering', 'summary.txt');
        const before = { text: fs.readFileSync(summary, 'utf8'), mtime: fs.statSync(summary).mtimeMs };

        // Another clustering phenotype without a press: a choice for the next run, nothing more.
        const sent = requests;
        await pickDropdown(page, 'clustering-phenotype-dropdown', 'Stage(Categorical)');
        tracker.lastChange = Date.now();  // quiet from the choice on, not from before it
        await quiet(page, tracker);
        assert.strictEqual(requests, sent, 'no callback is called');
        for (const [id, value] of Object.entries(kept)) assert.strictEqual(await shown(page, id), value, id);
        assert.deepStrictEqual({ text: fs.readFileSync(summary, 'utf8'), mtime: fs.statSync(summary).mtimeMs }, before);
      } finally {
        stops.push({ ended: await app.stop(), log: app.log() });
      }
    }
    for (const { ended, log } of stops) assert.strictEqual(ended.code, 0, `server stopped with ${JSON.stringify(ended)}\n${log}`);
    assert.deepStrictEqual(record.failures, [], 'no callback may fail');
    assert.deepStrictEqual(browser.consoleErrors, []);
    assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
  } finally {
    await browser.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
