// The quality-control section on the demo project, in the real Dash front end: a selection that
// passes through none (the section's line asks for samples) and one sample (which has no
// coefficient of variation, as the line says) leaves the CV histogram able to draw the next
// selection, and "Select All" draws the correlation matrix of the first samples, legible, with no
// error in the console.
'use strict';

const assert = require('node:assert');
const { test, openList, closeLists, pickDropdown, answerFrom, drawn, onDemo } = require('../harness');

const bars = '.barlayer .point';

// The CV histogram answered for exactly `samples`, once the server has sent it.
async function histogramFor(answers, start, samples) {
  const answer = await answerFrom(answers, start, (a) => a.response['qc-cv-fig'] &&
    JSON.parse(a.request).inputs.some((i) => i.id === 'qc-samples-dropdown' &&
      JSON.stringify(i.value) === JSON.stringify(samples)));
  return answer.response['qc-cv-fig'].figure;
}

// Adds `label` to the multi-value QC samples dropdown and closes its list.
const addSample = (page, label) => pickDropdown(page, 'qc-samples-dropdown', label);

test('demo project: the CV histogram draws again after a selection of one sample', () => onDemo('qc', async ({ page, answers }) => {
  // The page load preselects the demo's three QC samples.
  await drawn(page, 'qc-cv-fig', bars);
  const [first, second, third] = ['SPL QC1', 'SPL QC2', 'SPL QC3'];

  let start = answers.length;
  await page.locator('#qc-samples-dropdown').scrollIntoViewIfNeeded();
  await page.click('#qc-samples-dropdown .dash-dropdown-clear');
  await histogramFor(answers, start, []);
  await page.waitForFunction(() => !document.querySelector('#qc-cv-fig .barlayer .point'));
  const line = page.locator('#loading-output-qc .kalvora-message');
  await line.waitFor();
  assert.match(await line.innerText(), /^No sample is chosen in "Select QC or target samples": /);

  start = answers.length;
  await addSample(page, first);
  const one = await histogramFor(answers, start, [first]);
  assert.strictEqual(one.data[0].type, 'histogram');
  assert.deepStrictEqual(one.data[0].x, [], 'one sample has no CV: nothing to bin');
  await page.waitForFunction(() => document.querySelector('#loading-output-qc').innerText.startsWith('A coefficient'));
  assert.match(await line.innerText(), /^A coefficient of variation needs at least 2 samples, and 'SPL QC1' is the only/);

  start = answers.length;
  await addSample(page, second);
  await addSample(page, third);
  const three = await histogramFor(answers, start, [first, second, third]);
  assert.ok(three.data[0].x.some((v) => v !== null), 'three samples have CVs');
  // The bars of the three samples, drawn by the graph that showed the one sample.
  assert.ok(await drawn(page, 'qc-cv-fig', bars, 1) > 0);
  await line.waitFor({ state: 'detached' });
}));

// The axis titles plotly.js drew in `graphId` ("x", "y2title", ...), each with its box on the page.
function axisTitles(page, graphId) {
  return page.evaluate((id) => [...document.querySelectorAll(`#${id} .infolayer text`)]
    .filter((t) => /^[xy]\d*title$/.test(t.getAttribute('class')))
    .map((t) => {
      const r = t.getBoundingClientRect();
      return { text: t.textContent, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    }),
  graphId);
}

const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

test('demo project: "Select All" draws the first samples\' grid, its titles apart', () => onDemo('qc-all', async ({ page, answers }) => {
  await drawn(page, 'qc-corr-fig', '.scatterlayer path.point');
  const start = answers.length;
  await openList(page, 'qc-samples-dropdown');
  await page.click('.dash-dropdown-action-button:has-text("Select All")');
  await closeLists(page);
  const answer = await answerFrom(answers, start, (a) => a.response['qc-corr-fig'] &&
    JSON.parse(a.request).inputs.find((i) => i.id === 'qc-samples-dropdown').value.length > 5,
  'the QC figures of every sample');
  const chosen = JSON.parse(answer.request).inputs.find((i) => i.id === 'qc-samples-dropdown').value;

  const title = `The first 5 of ${chosen.length} chosen samples, in the list's order`;
  await page.waitForFunction((text) => (document.querySelector('#qc-corr-fig .gtitle') || {}).textContent === text, title);
  // Five histograms, ten scatters, each with its note.
  assert.strictEqual(await page.locator('#qc-corr-fig .cartesianlayer .subplot').count(), 5 + 10);
  assert.strictEqual(await page.locator('#qc-corr-fig .barlayer .trace').count(), 5);
  const notes = await page.locator('#qc-corr-fig .annotation-text').allTextContents();
  assert.strictEqual(notes.filter((n) => /^Corr:(-?\d\.\d\d|nan)$/.test(n)).length, 10);

  // The sample names under the histograms and the "Percentage" beside them stand apart, all
  // within the figure.
  const titles = await axisTitles(page, 'qc-corr-fig');
  assert.deepStrictEqual(titles.map((t) => t.text).filter((t) => t !== 'Percentage'), chosen.slice(0, 5));
  const figure = await page.locator('#qc-corr-fig .main-svg').first().boundingBox();
  for (const [i, a] of titles.entries()) {
    assert.ok(a.left >= figure.x && a.right <= figure.x + figure.width && a.top >= figure.y &&
      a.bottom <= figure.y + figure.height, `${a.text} lies outside the figure`);
    for (const b of titles.slice(i + 1)) assert.ok(!overlap(a, b), `${a.text} runs over ${b.text}`);
  }
}));
