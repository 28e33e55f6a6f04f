// The annotation section on the demo project, in the real Dash front end: the protein table
// links each known protein to its UniProt entry, and the glycoform table links the glycosites
// its workbook lists to the configured glycosite service, leaving the others without a link.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, budget, pickDropdown, onDemo, answerFrom } = require('../harness');

const kalvora = process.env.KALVORA_E2E_KALVORA;
const glycositeSite = 'http://glycosite.test:8123';
const uniprotLinks = '#annotation-id-datatable a[href^="https://www.uniprot.org/uniprot/"]';
// The table answered for `source` from answer `start` on. The page may draw it before its answer
// is recorded here, so it is waited for, not taken from the answers already kept.
async function tableOf(answers, start, source) {
  const answer = await answerFrom(answers, start, (a) => a.request.includes('"output":"..annotation-id-datatable.data') &&
    JSON.parse(a.request).inputs.find((i) => i.id === 'annotation-source-dropdown').value === source, `the ${source} table`);
  return answer.response['annotation-id-datatable'];
}
const glycositeLinks = `#annotation-id-datatable a[href^="${glycositeSite}/glycosites/query/?"]`;

test('demo project: annotation table of proteins and of glycoforms', () => onDemo('annotation', async ({ page, browser, answers }) => {
  const table = page.locator('#annotation-id-datatable');
  await page.waitForSelector('#annotation-source-dropdown:has-text("Glycoform")');
  await table.scrollIntoViewIfNeeded();

  let start = answers.length;
  await pickDropdown(page, 'annotation-source-dropdown', 'Protein');
  await page.waitForSelector(uniprotLinks);
  const proteins = await tableOf(answers, start, 'Protein');
  assert.deepStrictEqual(proteins.columns.map((c) => c.id), ['Gene', 'Entry', 'Gene names', 'Protein names',
    'Organism', 'UniProt']);
  assert.ok(proteins.data.length >= 1000, `one row per protein: ${proteins.data.length}`);
  const href = await page.locator(uniprotLinks).first().getAttribute('href');
  assert.match(href, /^https:\/\/www\.uniprot\.org\/uniprot\/[A-Z0-9]+$/);
  await browser.screenshot('annotation_proteins');

  start = answers.length;
  await pickDropdown(page, 'annotation-source-dropdown', 'Glycoform');
  await page.waitForSelector(glycositeLinks);
  const glycoforms = await tableOf(answers, start, 'Glycoform');
  assert.deepStrictEqual(glycoforms.columns.map((c) => c.id), ['Gene', 'Sequence', 'Glycan', 'Brennic']);
  const linked = glycoforms.data.filter((row) => row.Brennic !== '');
  assert.ok(linked.length > 0 && linked.length < glycoforms.data.length,
    `some glycoforms linked, some not: ${linked.length} of ${glycoforms.data.length}`);
  const link = new URL(await page.locator(glycositeLinks).first().getAttribute('href'));
  assert.deepStrictEqual(link.searchParams.getAll('field'), ['gene_names', 'glycosites_containing_peptides']);
  assert.match(link.searchParams.getAll('term')[1], /^[A-Z]+$/);
  await browser.screenshot('annotation_glycoforms');
  // A row the workbook does not list shows its glycoform without a link: filter the table to it.
  const unlinked = glycoforms.data.find((row) => row.Brennic === '');
  await page.locator('#annotation-id-datatable th.dash-filter[data-dash-column="Sequence"] input[type="text"]').fill(unlinked.Sequence);
  await page.keyboard.press('Enter');
  await page.waitForFunction((sequence) => [...document.querySelectorAll('#annotation-id-datatable td[data-dash-column="Sequence"]')]
    .some((cell) => cell.textContent.trim() === sequence), unlinked.Sequence);
  assert.strictEqual(await page.locator(glycositeLinks).count(), 0);
  await browser.screenshot('annotation_glycoforms_unlisted');

}, { args: ['--glycosite-url', glycositeSite] }));

test('a site address with more than a scheme and a host is refused at start', () => {
  assert.ok(kalvora, 'KALVORA_E2E_KALVORA names the kalvora binary');
  const { spawnSync } = require('node:child_process');
  for (const [option, address] of [['--glycosite-url', 'https://glycosite.test/x?a=1'], ['--uniprot-url', 'javascript:alert(1)']]) {
    const refused = spawnSync(kalvora, ['demo', path.join(os.tmpdir(), 'kalvora-never-written'), option, address, '--port', '0'],
      { encoding: 'utf8', timeout: budget.step });
    assert.notStrictEqual(refused.status, 0, refused.stderr);
    assert.match(refused.stderr, new RegExp(option));
  }
  assert.ok(!fs.existsSync(path.join(os.tmpdir(), 'kalvora-never-written')), 'nothing written before the options are checked');
});
