// What a user meets when things go wrong on the demo project, in the real Dash front end with
// production bundles: a wrong choice is said in the section's message line and changes nothing
// (the figures stay drawn), the page stays usable, the box plot shows the groups of the run it
// belongs to, and reloading the page keeps the user's results and shows the choices they were
// computed with.
'use strict';

const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, startServer, openPage, openList, closeLists, pickDropdown } = require('../harness');

const kalvora = process.env.KALVORA_E2E_KALVORA;

// Sets a component's properties the way a callback would (Dash's own client-side API), for
// values a dropdown would not offer.
async function setProps(page, id, props) {
  await page.evaluate(([i, p]) => window.dash_clientside.set_props(i, p), [id, props]);
}

// The section's message line once it says `said`. The line of the previous fault stays shown
// until the new run answers, so reading it at once can read the old one; when `said` never comes,
// what the line says then is returned for the assertion to show.
async function message(page, section, said) {
  const line = page.locator(`#${section} .kalvora-message`);
  await line.filter({ hasText: said }).waitFor().catch(() => {});
  return line.innerText();
}

async function settle(page) {
  await page.waitForFunction(() => document.title === 'Kalvora Dashboard');
}

test('demo project: errors are shown, nothing is replaced, reloads keep the results', async () => {
  assert.ok(kalvora, 'KALVORA_E2E_KALVORA names the kalvora binary');
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kalvora-e2e-faults-'));
  const demo = path.join(folder, 'demo');
  const app = await startServer(kalvora, ['demo', demo]);
  const summary = path.join(fs.realpathSync(folder), 'demo', 'output', 'Differential', 'summary.txt');
  let browser;
  try {
    browser = await openPage(app.url, { viewport: { width: 1400, height: 1000 } });
    const { page } = browser;
    // The input card shows the served project, not the demo's default names.
    await page.waitForSelector('#out-dir');
    assert.strictEqual(await page.inputValue('#out-dir'), path.join(fs.realpathSync(demo), 'output'));
    await page.waitForSelector('#target-groups-dropdown:has-text("Tumor")');
    await settle(page);

    // A good run first: its results are what every failure below must leave alone.
    await page.locator('#diff-exp-analysis-control-card').scrollIntoViewIfNeeded();
    await pickDropdown(page, 'refer-groups-dropdown', 'Normal');
    await page.click('#run-diff-button');
    await page.waitForSelector('#diff-volcano-fig .scatterlayer path.point');
    await settle(page);
    const good = fs.readFileSync(summary, 'utf8');

    const section = 'diff-exp-analysis-control-card';
    const faults = [
      ['fold change -1', async () => page.fill('#diff-log2fc-input', '-1'), /The fold change must be greater than 0, not -1/],
      ['paired method without a pair', async () => {
        await page.fill('#diff-log2fc-input', '1.5');
        await pickDropdown(page, 'diff-exp-analysis-methods-dropdown', 'T-test(Paired)');
        await pickDropdown(page, 'refer-groups-dropdown', 'Benign');
      }, /No pair of the "Pairs" column joins the target and the reference group/],
      ['group with no sample', async () => {
        await pickDropdown(page, 'diff-exp-analysis-methods-dropdown', 'T-test(Unpaired)');
        await setProps(page, 'refer-groups-dropdown', { value: 'Nobody' });
      }, /reference group 'Nobody' of 'Pathological_Status' has no sample/],
      ['same group twice', async () => pickDropdown(page, 'refer-groups-dropdown', 'Tumor'),
        /The target group \("Select target group"\) and the reference group \("Select reference group"\) are both 'Tumor'/],
    ];
    for (const [name, arrange, said] of faults) {
      await arrange();
      await page.click('#run-diff-button');
      assert.match(await message(page, section, said), said, name);
      await settle(page);
      assert.strictEqual(fs.readFileSync(summary, 'utf8'), good, `${name}: the results stay`);
      assert.ok(await page.locator('#diff-volcano-fig .scatterlayer path.point').count() > 0, `${name}: the volcano stays`);
      await browser.screenshot(`dashboard_fault_${name.replace(/ /g, '_')}`);
    }

    // The page stays usable: a good run, with choices other than the page's first ones, clears
    // the message and replaces the results.
    await pickDropdown(page, 'refer-groups-dropdown', 'Normal');
    await page.fill('#diff-fdr-input', '0.05');
    await page.fill('#diff-log2fc-input', '2');
    await page.click('#run-diff-button');
    await page.waitForFunction((id) => !document.querySelector(`#${id} .kalvora-message`), section);
    await settle(page);
    assert.match(fs.readFileSync(summary, 'utf8'), /Tumor\tNormal\t0\.05\t2\tT-test\(Unpaired\)/);

    // The box plot keeps the run's groups when the dropdowns change without a run.
    await pickDropdown(page, 'refer-groups-dropdown', 'Benign');
    await (await openList(page, 'diff-gene-dropdown')).locator('[role="option"]').nth(1).click();
    await closeLists(page);
    await settle(page);
    await page.locator('#diff-box-fig').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => [...document.querySelectorAll('#diff-box-fig .xtick text')]
      .map((t) => t.textContent).sort().join() === 'Normal,Tumor');

    // A reload shows the last run and replaces nothing, its controls reading the run's choices
    // once the page-load chain has settled (a fresh page reads Wilcoxon, 0.01, 1.5, Benign).
    const before = fs.readFileSync(summary, 'utf8');
    await page.reload();
    await page.waitForSelector('#diff-volcano-fig .scatterlayer path.point');
    await settle(page);
    assert.strictEqual(fs.readFileSync(summary, 'utf8'), before);
    await page.waitForSelector('#target-groups-dropdown:has-text("Tumor")');
    await page.waitForSelector('#refer-groups-dropdown:has-text("Normal")');
    await page.waitForSelector('#diff-exp-analysis-methods-dropdown:has-text("T-test(Unpaired)")');
    await settle(page);
    assert.strictEqual(await page.inputValue('#diff-fdr-input'), '0.05');
    assert.strictEqual(await page.inputValue('#diff-log2fc-input'), '2');
    assert.match(await page.locator('#refer-groups-dropdown').innerText(), /Normal/);
    await browser.screenshot('dashboard_faults_after_reload');
    assert.deepStrictEqual(browser.outsideRequests, []);
    assert.deepStrictEqual(browser.consoleErrors, []);
  } finally {
    if (browser) await browser.close();
    await app.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  }
});
