// The enrichment card on the demo project, offline: the Enrichr service cannot be reached (the
// server is pointed at a closed local port), yet the GO biological-process library the demo
// keeps in its user folder is offered, and after a differential run one of its feature sets
// is tested against it and drawn as a bar chart. A page loaded again comes back with those
// choices and that chart; a term name written as HTML is shown as the text it is.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { test, pressOf, pickDropdown, freePort, answerFrom, drawn, onDemo } = require('../harness');

const LIBRARY = 'GO_Biological_Process.gmt';

function readTable(file) {
  const [header, ...rows] = fs.readFileSync(file, 'utf8').split('\n').filter((line) => line.length > 0);
  const names = header.split('\t');
  return rows.map((line) => Object.fromEntries(line.split('\t').map((cell, i) => [names[i], cell])));
}

// The feature-sets table the association section writes after a run, in its own format (one
// row per source and significance class), for a dashboard that does not collect it yet.
function writeFeatureSets(summaryPath) {
  const rows = ['Module\tSource\tLabel\tFeatures'];
  for (const run of readTable(summaryPath)) {
    const diff = readTable(run.DiffPath);
    const of = (label) => diff.filter((r) => r.Significance === label).map((r) => r.Feature).join(';');
    for (const [label, features] of [['S-U', of('S-U')], ['U', `${of('U')};${of('S-U')}`],
      ['S-D', of('S-D')], ['D', `${of('D')};${of('S-D')}`]]) {
      rows.push(['Differential', run.Source, label, features].join('\t'));
    }
  }
  const file = path.join(path.dirname(path.dirname(summaryPath)), 'FeatureAssociation', 'feature_sets.txt');
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, `${rows.join('\n')}\n`);
  return file;
}

// Reloads the page and waits for the enrichment chart it draws with bars; returns its trace.
async function reloadedChart(page, answers) {
  const start = answers.length;
  await page.reload();
  const shown = await answerFrom(answers, start, (a) => a.response['enrich-ora-fig'] &&
    a.response['enrich-ora-fig'].figure.data.length === 1);
  return shown.response['enrich-ora-fig'].figure.data[0];
}

test('demo project offline: a feature set against the GO library of the user folder', async () => {
  const closed = await freePort();  // the Enrichr service: nobody listens there
  await onDemo('enrich', async ({ page, browser, answers, demo }) => {
    // Offline the user's library is offered, with the reason the service's are not.
    const libraries = (await answerFrom(answers, 0, (a) => a.response['enrich-gene-sets-dropdown']))
      .response['enrich-gene-sets-dropdown'].options;
    assert.strictEqual(libraries[0].value, LIBRARY);
    assert.match(libraries[1].label, /Enrichr libraries unavailable: Cannot reach http:\/\/127\.0\.0\.1/);
    assert.strictEqual(libraries[1].disabled, true);

    // A differential run gives the feature sets.
    await drawn(page, 'preprocess-figure', '.boxlayer path.box', 10);
    await page.waitForSelector('#phenotype-dropdown:has-text("Pathological_Status")');
    await page.waitForSelector('#target-groups-dropdown:has-text("Tumor")');
    await pickDropdown(page, 'target-groups-dropdown', 'Tumor');
    await pickDropdown(page, 'refer-groups-dropdown', 'Normal');
    // Proteins too: the demo raises its acute-phase and complement genes in tumours.
    await pickDropdown(page, 'diff-data-source-dropdown', 'Protein');
    let start = answers.length;
    await page.click('#run-diff-button');
    const summary = (await answerFrom(answers, start, (a) => pressOf('run-diff-button')(a) && a.response['diff-inter'] &&
      a.response['diff-inter'].data, 'the differential run')).response['diff-inter'].data;

    assert.deepStrictEqual(readTable(summary).map((r) => r.Source), ['Glycoform', 'Protein']);
    await page.locator('#enrich-data-source-dropdown').scrollIntoViewIfNeeded();
    await pickDropdown(page, 'enrich-data-source-dropdown', 'Protein');
    const collected = await page.evaluate(async () => (await (await fetch('/_dash-dependencies')).json())
      .some((cb) => cb.output.includes('feature-sets-inter.data')));
    if (!collected) {
      const table = writeFeatureSets(summary);
      await page.evaluate((file) => window.dash_clientside.set_props('feature-sets-inter', { data: file }), table);
    }
    await page.waitForSelector('#enrich-feature-set-dropdown:has-text("Differential@")');
    await pickDropdown(page, 'enrich-feature-set-dropdown', 'Differential@S-U');

    // The chart of that set against the GO library.
    start = answers.length;
    await pickDropdown(page, 'enrich-gene-sets-dropdown', LIBRARY);
    const chart = (await answerFrom(answers, start, (a) => a.response['enrich-ora-fig'] &&
      a.request.includes(LIBRARY))).response['enrich-ora-fig'].figure;
    assert.strictEqual(chart.data.length, 1, JSON.stringify(chart.layout.title || {}));
    const terms = chart.data[0].y;
    assert.ok(terms.length > 0 && terms.length <= 10, `terms: ${terms.length}`);
    assert.ok(terms.every((t) => / \(GO:\d{7}\)$/.test(t)), terms.join(', '));
    // The raised genes stand out: the top bar is significant.
    assert.ok(chart.data[0].x[terms.length - 1] > 2, JSON.stringify(chart.data[0].x));
    const bars = await drawn(page, 'enrich-ora-fig', '.barlayer .point', terms.length);
    assert.strictEqual(bars, terms.length);
    await page.waitForSelector(`#enrich-ora-fig .ytick text:has-text("${terms[terms.length - 1].slice(0, 20)}")`);

    const written = readTable(path.join(demo, 'output', 'PhenotypeEnrichment', 'GO_Biological_Process.txt'));
    assert.ok(written.length >= terms.length);
    assert.strictEqual(written[0].Gene_set, 'GO_Biological_Process');

    await browser.screenshot('enrichment');

    // Loaded again: the three choices of that chart come back, and so does the chart.
    const shownBars = await reloadedChart(page, answers);
    assert.deepStrictEqual(shownBars.y, terms);
    for (const [id, label] of [['enrich-data-source-dropdown', 'Protein'],
      ['enrich-feature-set-dropdown', 'Differential@S-U'], ['enrich-gene-sets-dropdown', LIBRARY]]) {
      await page.waitForSelector(`#${id}:has-text("${label}")`);
    }
    await drawn(page, 'enrich-ora-fig', '.barlayer .point', terms.length);

    // A library whose term name is HTML: shown as its text, never as a link.
    const name = '<a href="javascript:window.hijacked=1">click me</a> & <b>bold</b>';
    const userFolder = path.join(demo, 'output', 'user', 'database', 'enrichment');
    fs.writeFileSync(path.join(userFolder, 'crafted.gmt'), `${name}\t\t${written[0].Genes.split(';').join('\t')}\n`);
    await reloadedChart(page, answers);
    start = answers.length;
    await page.locator('#enrich-gene-sets-dropdown').scrollIntoViewIfNeeded();
    await pickDropdown(page, 'enrich-gene-sets-dropdown', 'crafted.gmt');
    await answerFrom(answers, start, (a) => a.response['enrich-ora-fig'] && a.request.includes('crafted.gmt'));
    const tick = page.locator('#enrich-ora-fig .ytick text').first();
    await page.waitForSelector('#enrich-ora-fig .ytick text:has-text("click me")');
    assert.strictEqual(await page.locator('#enrich-ora-fig .ytick text').count(), 1);
    const label = await tick.evaluate((e) => ({ text: e.textContent, html: e.outerHTML }));
    assert.strictEqual(label.text, name, label.html);
    assert.strictEqual(await page.locator('#enrich-ora-fig .ytick a').count(), 0, 'the label holds a link');
    await tick.click({ force: true });
    assert.strictEqual(await page.evaluate(() => window.hijacked), undefined);
    await browser.screenshot('enrichment-crafted-term');
  }, { args: ['--enrichr-url', `http://127.0.0.1:${closed}`], alerts: false });
});
