// The web layer against the real Dash front end: a dropdown, a button, a store and a graph
// behind a loading spinner, served by the test application tests/web/e2e_app.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const { startServer, openPage, pickDropdown } = require('../harness');

const server = process.env.KALVORA_E2E_WEB_APP;

test('pick a function, click, and the graph shows its trace', { timeout: 120000 }, async () => {
  assert.ok(server, 'KALVORA_E2E_WEB_APP names the test application');
  const app = await startServer(server);
  let browser;
  try {
    browser = await openPage(app.url);
    const { page } = browser;
    await page.waitForSelector('#graph .main-svg', { timeout: 30000 });
    assert.strictEqual(await page.title(), 'Kalvora web test');
    // Before any click the store callback answers 204, so the graph has no trace yet.
    assert.strictEqual(await page.locator('#graph .scatterlayer .trace').count(), 0);

    await pickDropdown(page, 'func', 'Cosine');
    await page.click('#run-btn');
    await page.waitForFunction(() => document.querySelectorAll('#graph .scatterlayer .trace').length > 0,
      null, { timeout: 30000 });
    assert.strictEqual(await page.locator('#graph .scatterlayer .trace .points path').count(), 25);
    await page.waitForSelector('#status:has-text("cos, click 1")');
    assert.match(await page.locator('#graph .gtitle').textContent(), /cos \(n=25\)/);

    // A second pick and click replaces the trace rather than adding one.
    await pickDropdown(page, 'func', 'Square');
    await page.click('#run-btn');
    await page.waitForSelector('#status:has-text("sq, click 2")');
    await page.waitForFunction(() => /sq/.test(document.querySelector('#graph .gtitle')?.textContent || ''));
    assert.strictEqual(await page.locator('#graph .scatterlayer .trace').count(), 1);

    // A failing callback is reported by the renderer and the page keeps working.
    const failed = page.waitForResponse((r) => r.url().endsWith('/_dash-update-component') && r.status() === 500);
    await page.click('#fail-btn');
    assert.match(await (await failed).text(), /deliberate failure &lt;here&gt;/);
    await page.click('#run-btn');
    await page.waitForSelector('#status:has-text("sq, click 3")');

    await browser.screenshot('web_layer');
    assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
    // The failing callback's 500 is the only error the page may log.
    const unexpected = browser.consoleErrors.filter((e) => !/status of 500|Callback error updating fail-out/.test(e));
    assert.deepStrictEqual(unexpected, []);
  } finally {
    if (browser) await browser.close();
    const ended = await app.stop();
    assert.strictEqual(ended.code, 0, `server stopped with ${JSON.stringify(ended)}\n${app.log()}`);
  }
});

test('debug mode serves the dev tools, which report a failing callback', { timeout: 120000 }, async () => {
  const app = await startServer(server, ['--debug']);
  let browser;
  try {
    browser = await openPage(app.url);
    const { page } = browser;
    await page.waitForSelector('#graph .main-svg', { timeout: 60000 });
    await page.click('#fail-btn');
    await page.waitForSelector('.test-devtools-error-count', { timeout: 30000 });
    assert.strictEqual((await page.locator('.test-devtools-error-count').textContent()).trim(), '1');
    // The rest of the page still answers.
    await page.click('#run-btn');
    await page.waitForSelector('#status:has-text("sin, click 1")');
    await browser.screenshot('web_layer_debug');
    assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
  } finally {
    if (browser) await browser.close();
    await app.stop();
  }
});
