// The quality-control section on the demo project, in the real Dash front end: a selection that
// passes through one sample (which has no coefficient of variation) leaves the CV histogram
// able to draw the next selection, with no error in the console.
'use strict';

const assert = require('node:assert');
const { test, pickDropdown, answerFrom, drawn, onDemo } = require('../harness');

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

  start = answers.length;
  await addSample(page, first);
  const one = await histogramFor(answers, start, [first]);
  assert.strictEqual(one.data[0].type, 'histogram');
  assert.deepStrictEqual(one.data[0].x, [], 'one sample has no CV: nothing to bin');

  start = answers.length;
  await addSample(page, second);
  await addSample(page, third);
  const three = await histogramFor(answers, start, [first, second, third]);
  assert.ok(three.data[0].x.some((v) => v !== null), 'three samples have CVs');
  // The bars of the three samples, drawn by the graph that showed the one sample.
  assert.ok(await drawn(page, 'qc-cv-fig', bars, 1) > 0);
}));
