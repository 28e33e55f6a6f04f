// A press's answer reaches the page whatever else the user does while its run computes. The page
// knows a callback by its outputs and drops the answer of a request still going when the same
// callback is requested again; here each run's request is held, in the browser before it reaches
// the server or by the server while it computes (the server is kalvora_gated), while the user makes
// another change, then released, and the page must draw the new result, or say why there is none.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, pressOf, pickDropdown, answerFrom, drawn, onDemo, holdNext } = require('../harness');
const { runGates } = require('../gates');

const pressed = (button) => (body) => body.includes(`"changedPropIds":["${button}.n_clicks"]`);

// The runs of the server held at gates (the server is kalvora_gated).
const gates = runGates();

// A call of the differential run that the page made because another source was chosen.
const chosenCall = (a) => a.request.includes('"changedPropIds":["diff-data-source-dropdown.value"]');

// Chooses `label` in dropdown `id` while a run is held, once the call the choice makes has been sent;
// then gives the server a moment to take it (a call that does not wait answers meanwhile, which the
// test then sees; one taken later finds the run ended, and cannot tell).
async function chooseWhileHeld(page, id, label) {
  const sent = page.waitForRequest((r) => r.url().endsWith('/_dash-update-component') &&
    (r.postData() || '').includes(`"changedPropIds":["${id}.value"]`));
  await pickDropdown(page, id, label);
  await sent;
  await new Promise((resolve) => setTimeout(resolve, 500));
}

// The legend of the volcano on the page, sorted.
const legend = async (page) => (await page.locator('#diff-volcano-fig .legendtext').allTextContents()).sort();

// Waits until the volcano on the page shows the legend `names`; the graph is kept in view, as Dash
// draws a graph only once it is on screen.
function legendReads(page, names) {
  return page.waitForFunction((wanted) => {
    const graph = document.getElementById('diff-volcano-fig');
    graph.scrollIntoView({ block: 'center' });
    return [...graph.querySelectorAll('.legendtext')].map((t) => t.textContent).sort().join('|') === wanted.join('|');
  }, names, { polling: 250 });
}

// The legend of the first volcano answered from index `start` on that the page asked because the
// differential store changed (not because the button was clicked: the volcano follows the button
// too), in the order of legend(). That the page asks it shows that a run's answer reached it.
async function volcanoNames(answers, start) {
  const answer = await answerFrom(answers, start, (a) => a.response['diff-volcano-fig'] &&
    JSON.parse(a.request).changedPropIds.includes('diff-inter.data'), 'a volcano after the store changed');
  return answer.response['diff-volcano-fig'].figure.data.filter((t) => t.name && t.showlegend !== false)
    .map((t) => t.name).sort();
}

test('a run\'s answer reaches the page whatever changes while it computes', () => onDemo('answers', async ({ page, answers, record, demo }) => {
  await drawn(page, 'diff-volcano-fig', '.scatterlayer path.point', 50);
  const first = await legend(page);
  const summary = path.join(demo, 'output', 'Differential', 'summary.txt');

  // The differential run pressed with FDR 0.5, another preprocessing source chosen while it
  // computes: its volcano is drawn, its line left empty.
  await page.fill('#diff-fdr-input', '0.5');
  let hold = await holdNext(page, pressed('run-diff-button'));
  let start = answers.length;
  await page.click('#run-diff-button');
  await hold.held;
  const redrawn = answers.length;
  await pickDropdown(page, 'preprocess-source-dropdown', 'Protein');
  await page.waitForFunction(() => /^Source 'Protein'/.test(document.getElementById('loading-output-preprocess-figure').innerText.trim()));
  await answerFrom(answers, redrawn, (a) => a.response['preprocess-figure'], 'the preprocessing figure');
  hold.release();
  await answerFrom(answers, start, (a) => pressOf('run-diff-button')(a) && a.response['diff-inter'], 'the press');
  const names = await volcanoNames(answers, start);
  await legendReads(page, names);
  assert.notDeepStrictEqual(names, first, 'the FDR 0.5 run draws other classes than the FDR 0.01 run');
  assert.match(fs.readFileSync(summary, 'utf8'), /\t0\.5\t/);
  assert.strictEqual((await page.locator('#loading-output-diff-calculation').innerText()).trim(), '');
  await hold.stop();

  // The same press with FDR 0.2, held by the server while it computes (it has reached it), and
  // another data source chosen in the card, an input the run follows itself: the page drops the
  // press's answer, and the call it makes then waits for the run and answers what it wrote.
  await page.fill('#diff-fdr-input', '0.2');
  gates.close('diff', '_diff.txt');
  start = answers.length;
  await page.click('#run-diff-button');
  await gates.held('diff');
  let chosen = answers.length;
  await chooseWhileHeld(page, 'diff-data-source-dropdown', 'Protein');
  gates.open('diff');
  await answerFrom(answers, chosen, (a) => chosenCall(a) && a.response['diff-inter'], 'the call of the chosen source');
  assert.match(fs.readFileSync(summary, 'utf8'), /\t0\.2\t/);
  const later = await volcanoNames(answers, chosen);
  assert.notDeepStrictEqual(later, names);
  await legendReads(page, later);

  // A press with FDR 0.3 that fails while that call waits for it: the call says why, as the press
  // would have, and the FDR 0.2 result stays on the page and on disk.
  const why = 'Cannot write in the folder Differential: No space left on device; the results were not replaced.';
  await page.fill('#diff-fdr-input', '0.3');
  gates.close('diff', '_diff.txt', { failure: why });
  await page.click('#run-diff-button');
  await gates.held('diff');
  chosen = answers.length;
  await chooseWhileHeld(page, 'diff-data-source-dropdown', 'Protein');
  gates.open('diff');
  const told = await answerFrom(answers, chosen, (a) => chosenCall(a), 'the call of the chosen source');
  assert.deepStrictEqual(Object.keys(told.response), ['loading-output-diff-calculation']);
  await page.waitForFunction((text) => document.getElementById('loading-output-diff-calculation').innerText.includes(text), why);
  assert.match(fs.readFileSync(summary, 'utf8'), /\t0\.2\t/);
  assert.deepStrictEqual(await legend(page), later);
  // The messages this test asked for: the chosen call's, and the press's, which the page dropped.
  const asked = record.failures.filter((f) => f.includes(why));
  assert.ok(asked.length >= 1, 'the failure was answered');
  for (let i = record.failures.length - 1; i >= 0; i--) if (record.failures[i].includes(why)) record.failures.splice(i, 1);

  // The association, its press held while a phenotype is chosen on its card: its figures are drawn.
  await pickDropdown(page, 'assoc-target-phenotype-dropdown', 'Stage(Categorical)');
  await page.waitForSelector('#assoc-target-groups-dropdown:has-text("Early")');
  await pickDropdown(page, 'assoc-target-groups-dropdown', 'Late');
  await pickDropdown(page, 'assoc-phenotype-dropdown', 'Stage(Categorical)');
  hold = await holdNext(page, pressed('run-assoc-button'));
  start = answers.length;
  await page.locator('#run-assoc-button').scrollIntoViewIfNeeded();
  await page.click('#run-assoc-button');
  await hold.held;
  await pickDropdown(page, 'assoc-phenotype-dropdown', 'Pathological_Status');
  hold.release();
  const run = await answerFrom(answers, start, (a) => pressOf('run-assoc-button')(a) && a.response['phenotype-feature-result-inter'],
    'the association press');
  assert.match(run.response['phenotype-feature-result-inter'].data, /FeatureAssociation\/summary\.txt$/);
  assert.ok(await drawn(page, 'assoc-corr-fig', '.scatterlayer path.point', 100) >= 100, 'correlation points');
  await drawn(page, 'assoc-roc-fig', '.scatterlayer path.js-line', 2);
  await hold.stop();
}, { kalvora: gates.kalvora, env: (folder) => gates.env(folder) }));
