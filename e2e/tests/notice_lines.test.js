// The message lines that two callbacks write, on the demo project in the real Dash front end: a
// section's callback (a run, the clustering heatmap, the enrichment chart) and a notice callback
// of its own that says at once that a matrix the result was computed from changed. An answer the
// page still waits for when "Refresh Preprocess" replaces that matrix was computed before the
// change: here it is held in the browser until the press has been drawn, and once it lands the
// line must say the change all the same. And no line that says something is hidden while the page
// loads.
'use strict';

const assert = require('node:assert');
const { test, pickDropdown, pressOf, answerFrom, drawn, holdNext, onDemo, log2 } = require('../harness');

const stale = (source, button) => `These results were computed before the preprocessed matrix of '${source}' changed: ` +
  `press "${button}" to compute them again.`;

const lineText = (page, id) => page.evaluate((lineId) => document.getElementById(lineId).innerText.trim(), id);

// Resolves once the page's renderer has had, for a second, no callback under way but those whose
// outputs are `held` (the key Dash names a callback by): none sent or about to be, and, when none
// is held, none waiting either (while one is held, those waiting wait for it).
async function settled(page, held = []) {
  await page.waitForFunction(({ keys, since }) => {
    const { callbacks } = window.dash_stores[0].getState();
    const going = [callbacks.prioritized, callbacks.executing, callbacks.watched, callbacks.executed].flat();
    const busy = going.some((cb) => !keys.includes(cb.callback.output)) || (!keys.length && callbacks.requested.length > 0);
    const now = Date.now();
    if (busy) window.kalvoraQuietSince = undefined;
    else if (window.kalvoraQuietSince === undefined) window.kalvoraQuietSince = now;
    return !busy && now - window.kalvoraQuietSince >= since;
  }, { keys: held, since: 1000 }, { polling: 100 });
  await page.evaluate(() => { window.kalvoraQuietSince = undefined; });
}

// The rows of every trace of the graph `id` as the page holds them.
const rowsOf = (page, id) => page.evaluate((graphId) =>
  document.getElementById(graphId).querySelector('.js-plotly-plot').data.map((t) => t.y), id);
const answeredRows = (figure) => figure.data.map((t) => t.y);

const heatmapKey = '..clustering-figure-1.figure...loading-output-clustering-figure-1.children..';
const chartKey = '..enrich-ora-fig.figure...loading-output-phenotype-enrich-figure1.children..';

// Holds the answer of the next request of the callback `key` that `cause` ("id.property")
// triggers, while `act()` runs: the server computes it before the change `act` makes.
async function heldThrough(page, key, cause, choose, act) {
  const hold = await holdNext(page, (body) => {
    const { output, changedPropIds } = JSON.parse(body);
    return output === key && changedPropIds.includes(cause);
  }, { whole: false });
  await choose();
  await hold.held;
  await act();
  await settled(page, [key]);
  hold.release();
  await settled(page);
  await hold.stop();
}

test('an answer computed before a matrix changed never takes away the notice of that change', () => onDemo('notice-lines', async ({ page, answers }) => {
  await drawn(page, 'preprocess-figure', '.boxlayer path.box', 10);
  await drawn(page, 'clustering-figure-1', '.heatmaplayer image', 3);

  // Clustered on both sources: the heatmap of Protein asked for and held while Log2 replaces the
  // Protein matrix; the line above the heatmap says it once the heatmap has landed.
  await page.locator('#clustering-source-dropdown').scrollIntoViewIfNeeded();
  await pickDropdown(page, 'clustering-source-dropdown', 'Protein');
  let start = answers.length;
  await page.click('#run-feature-clustering-button');
  await answerFrom(answers, start, (a) => pressOf('run-feature-clustering-button')(a) && a.response['feature-clustering-inter'],
    'the clustering press');
  await page.waitForSelector('#clustering-figure-source:has-text("Glycoform")');
  await settled(page);
  start = answers.length;
  await heldThrough(page, heatmapKey, 'clustering-figure-source.value',
    () => pickDropdown(page, 'clustering-figure-source', 'Protein'), () => log2(page, answers, 'Protein'));
  const heatmap = await answerFrom(answers, start, (a) => a.response['clustering-figure-1'], 'the held heatmap');
  assert.strictEqual(heatmap.response['loading-output-clustering-figure-1'].children, '', 'computed before the change');
  assert.deepStrictEqual(await rowsOf(page, 'clustering-figure-1'), answeredRows(heatmap.response['clustering-figure-1'].figure),
    'the held heatmap is drawn');
  assert.strictEqual(await lineText(page, 'loading-output-clustering-figure-1'), stale('Protein', 'Refresh Clustering'));
  // Under the button too, after what the clustering of Glycoform, still current, left out.
  const under = (await lineText(page, 'loading-output-feature-clustering')).split('\n');
  assert.strictEqual(under.length, 2, under.join('\n'));
  assert.match(under[0], /^Clustering of 'Glycoform': /);
  assert.strictEqual(under[1], stale('Protein', 'Refresh Clustering'));

  // The enrichment chart of a set the first load's differential run found on Glycoform, against
  // the library of the demo's user folder; asked for with another set and held while Log2
  // replaces the Glycoform matrix.
  await page.locator('#enrich-feature-set-dropdown').scrollIntoViewIfNeeded();
  await page.waitForSelector('#enrich-feature-set-dropdown:has-text("Differential@")');
  start = answers.length;
  await pickDropdown(page, 'enrich-gene-sets-dropdown', 'GO_Biological_Process.gmt');
  await answerFrom(answers, start, (a) => a.response['enrich-ora-fig'], 'the chart of the library');
  await settled(page);
  const chosen = await page.locator('#enrich-feature-set-dropdown').innerText();
  const other = chosen.includes('Differential@U') ? 'Differential@D' : 'Differential@U';
  start = answers.length;
  await heldThrough(page, chartKey, 'enrich-feature-set-dropdown.value',
    () => pickDropdown(page, 'enrich-feature-set-dropdown', other), () => log2(page, answers, 'Glycoform'));
  const chart = await answerFrom(answers, start, (a) => a.response['enrich-ora-fig'], 'the held chart');
  assert.doesNotMatch(JSON.stringify(chart.response['loading-output-phenotype-enrich-figure1']), /computed before/,
    'computed before the change');
  assert.deepStrictEqual(await rowsOf(page, 'enrich-ora-fig'), answeredRows(chart.response['enrich-ora-fig'].figure),
    'the held chart is drawn');
  assert.strictEqual(await lineText(page, 'loading-output-phenotype-enrich-figure1'),
    stale('Glycoform', 'Refresh diff'));
}));

// Every moment a message line holds text while the page's style hides it: [{id, text}], kept from
// the page's next load on. A loading indicator hides what it wraps while a callback writing it is
// under way, and each line written by two callbacks has both under way in turn.
async function watchHiddenLines(page) {
  await page.addInitScript(() => {
    window.kalvoraHiddenLines = [];
    const look = () => {
      for (const line of document.querySelectorAll('[id^="loading-output-"]')) {
        const text = line.textContent.trim();
        if (text && getComputedStyle(line).visibility === 'hidden') window.kalvoraHiddenLines.push({ id: line.id, text });
      }
    };
    new MutationObserver(look).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  return () => page.evaluate(() => window.kalvoraHiddenLines);
}

test('no message line that says something is hidden while the page loads', () => onDemo('lines-shown', async ({ page }) => {
  const hidden = await watchHiddenLines(page);
  for (let load = 0; load < 3; ++load) {
    await page.reload();
    await page.waitForFunction(() => (document.getElementById('loading-output-phenotype-feature-1') || { textContent: '' })
      .textContent.trim() !== '');
    await settled(page);
    assert.deepStrictEqual(await hidden(), [], `load ${load + 1}`);
  }
}));
