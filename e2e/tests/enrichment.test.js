// The enrichment card on the demo project. Offline: the Enrichr service cannot be reached (the
// server is pointed at a closed local port), yet the GO biological-process library the demo
// keeps in its user folder is offered, and after a differential run one of its feature sets
// is tested against it and drawn as a bar chart. A page loaded again comes back with those
// choices and that chart; a term name written as HTML is shown as the text it is. Online, as a
// user reaching the service meets it (a stand-in service on 127.0.0.1): its libraries are
// offered, KEGG_2016 is chosen from the start, and the feature set's chart is drawn from it.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { test, pressOf, pickDropdown, freePort, answerFrom, drawn, onDemo } = require('../harness');

const LIBRARY = 'GO_Biological_Process.gmt';

// The stand-in service's libraries, in the order of its list: the one the card prefers is not first.
const SERVICE_LIBRARIES = ['GO_Cellular_Component_2017', 'KEGG_2016', 'WikiPathways_2019_Human'];
// KEGG_2016 as the stand-in gives it: pathways of genes the demo raises in tumours (acute-phase,
// complement, fibrinolysis, collagen).
const KEGG_2016 = [
  ['Complement and coagulation cascades_Homo sapiens_hsa04610', 'A2M C1QA C1QB C1QC C1R C1S C2 C3 C4A C4B C4BPA ' +
    'C4BPB C5 C6 C7 C8A C8B C8G C9 CD46 CD55 CD59 CFB CFD CFH CFI CR1 CR2 F2 F8 F11 F12 FGA FGB FGG KLKB1 MASP1 ' +
    'MASP2 MBL2 PLAT PLAU PLAUR PLG PROS1 SERPINA1 SERPINF2 SERPING1 THBD'],
  ['ECM-receptor interaction_Homo sapiens_hsa04512', 'COL1A1 COL1A2 COL2A1 COL3A1 COL5A1 COL5A2 COL5A3 COL11A1 ' +
    'COL11A2 COMP FN1 THBS1 TNXB VTN'],
  ['Staphylococcus aureus infection_Homo sapiens_hsa05150', 'C1QA C1QB C1QC C1R C1S C2 C3 C4A C4B C5 CFB CFD ' +
    'CFH CFI FPR1 FPR2 MASP1 MASP2 PLG'],
].map(([term, genes]) => `${term}\t\t${genes.split(' ').join('\t')}\n`).join('');

// The gene-set service as the card reads it, on a port of 127.0.0.1: the list of
// SERVICE_LIBRARIES and the text of KEGG_2016, every other request refused; `asked` keeps the
// path and query of every request.
async function serviceStandIn() {
  const asked = [];
  const server = http.createServer((request, response) => {
    asked.push(request.url);
    const url = new URL(request.url, 'http://stand-in');
    const answer = (status, type, body) => response.writeHead(status, { 'Content-Type': type }).end(body);
    if (url.pathname === '/Enrichr/datasetStatistics') {
      answer(200, 'application/json', JSON.stringify({ statistics: SERVICE_LIBRARIES.map((libraryName) => ({ libraryName })) }));
    } else if (url.pathname === '/Enrichr/geneSetLibrary' && url.searchParams.get('mode') === 'text' &&
      url.searchParams.get('libraryName') === 'KEGG_2016') {
      answer(200, 'text/plain', KEGG_2016);
    } else {
      answer(404, 'text/plain', 'not here');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, asked, close: () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  }) };
}

// The value of the component `id` that a callback request sent.
function sent(request, id) {
  const { inputs = [], state = [] } = JSON.parse(request);
  const item = [...inputs, ...state].find((i) => i.id === id);
  return item && item.value;
}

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

// Runs the differential of Tumor against Normal on both sources, and chooses its set of
// strongly raised proteins in the enrichment card.
async function proteinFeatureSet(page, answers) {
  await drawn(page, 'preprocess-figure', '.boxlayer path.box', 10);
  await page.waitForSelector('#phenotype-dropdown:has-text("Pathological_Status")');
  await page.waitForSelector('#target-groups-dropdown:has-text("Tumor")');
  await pickDropdown(page, 'target-groups-dropdown', 'Tumor');
  await pickDropdown(page, 'refer-groups-dropdown', 'Normal');
  // Proteins too: the demo raises its acute-phase and complement genes in tumours.
  await pickDropdown(page, 'diff-data-source-dropdown', 'Protein');
  const start = answers.length;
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

    await proteinFeatureSet(page, answers);

    // The chart of that set against the GO library.
    let start = answers.length;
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

test('demo project online: the libraries of the service offered, KEGG_2016 chosen and drawn', async () => {
  const service = await serviceStandIn();
  try {
    await onDemo('enrich-online', async ({ page, answers }) => {
      const libraries = (await answerFrom(answers, 0, (a) => a.response['enrich-gene-sets-dropdown']))
        .response['enrich-gene-sets-dropdown'];
      assert.deepStrictEqual(libraries.options.map((o) => o.value), [...SERVICE_LIBRARIES, LIBRARY]);
      assert.ok(libraries.options.every((o) => !o.disabled), JSON.stringify(libraries.options));
      assert.strictEqual(libraries.value, 'KEGG_2016');
      await page.waitForSelector('#enrich-gene-sets-dropdown:has-text("KEGG_2016")');

      await proteinFeatureSet(page, answers);
      const chart = (await answerFrom(answers, 0, (a) => a.response['enrich-ora-fig'] &&
        sent(a.request, 'enrich-data-source-dropdown') === 'Protein' &&
        sent(a.request, 'enrich-feature-set-dropdown') === 'Differential@S-U' &&
        sent(a.request, 'enrich-gene-sets-dropdown') === 'KEGG_2016', 'the chart of KEGG_2016'))
        .response['enrich-ora-fig'].figure;
      assert.strictEqual(chart.data.length, 1, JSON.stringify(chart.layout.title || {}));
      const terms = chart.data[0].y;
      const pathways = KEGG_2016.split('\n').filter(Boolean).map((line) => line.split('\t')[0]);
      assert.ok(terms.length > 0 && terms.every((t) => pathways.includes(t)), terms.join(', '));
      assert.strictEqual(await drawn(page, 'enrich-ora-fig', '.barlayer .point', terms.length), terms.length);
    }, { args: ['--enrichr-url', service.url] });
  } finally {
    await service.close();
  }
  assert.ok(service.asked.includes('/Enrichr/datasetStatistics'), service.asked.join(', '));
  assert.deepStrictEqual(service.asked.filter((url) => url.startsWith('/Enrichr/geneSetLibrary')),
    ['/Enrichr/geneSetLibrary?mode=text&libraryName=KEGG_2016'], 'KEGG_2016 fetched once');
});
