// The web layer against the real Dash front end: a dropdown, a button, a store and a graph
// behind a loading spinner, a section with a message line, and a callback failing without one,
// served by the test application tests/web/e2e_app.
'use strict';

const assert = require('node:assert');
const { test, awaitedLater, startServer, openPage, pickDropdown } = require('../harness');

const server = process.env.KALVORA_E2E_WEB_APP;

// The failing callback's answers are the only errors the page may log.
const expectedErrors = /status of 500|Callback error updating fail-out/;

// Clicks the failing button and waits for the error list to show the failure on top.
async function failOnce(page) {
  const failed = awaitedLater(page.waitForResponse((r) => r.url().endsWith('/_dash-update-component') && r.status() === 500));
  await page.click('#fail-btn');
  const text = await (await failed).text();
  await page.waitForFunction(() => {
    const top = document.querySelector('#kalvora-errors .kalvora-error');
    return top && /deliberate failure <here>/.test(top.textContent);
  });
  return text;
}

test('pick a function, click, and the graph shows its trace', async () => {
  assert.ok(server, 'KALVORA_E2E_WEB_APP names the test application');
  const app = await startServer(server);
  let browser;
  let ended;
  try {
    browser = await openPage(app.url);
    const { page } = browser;
    await page.waitForSelector('#graph .main-svg');
    assert.strictEqual(await page.title(), 'Kalvora web test');
    // Before any click the store callback answers 204, so the graph has no trace yet.
    assert.strictEqual(await page.locator('#graph .scatterlayer .trace').count(), 0);

    await pickDropdown(page, 'func', 'Cosine');
    await page.click('#run-btn');
    await page.waitForFunction(() => document.querySelectorAll('#graph .scatterlayer .trace').length > 0);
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
    assert.match(await failOnce(page), /deliberate failure &lt;here&gt;/);
    await page.click('#run-btn');
    await page.waitForSelector('#status:has-text("sq, click 3")');

    await browser.screenshot('web_layer');
    assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
    assert.deepStrictEqual(browser.consoleErrors.filter((e) => !expectedErrors.test(e)), []);
  } finally {
    if (browser) await browser.close();
    ended = await app.stop();
  }
  assert.strictEqual(ended.code, 0, `server stopped with ${JSON.stringify(ended)}\n${app.log()}`);
});

test('a section shows its failure in its message line; the outputs keep their values', async () => {
  const app = await startServer(server);
  let browser;
  try {
    browser = await openPage(app.url);
    const { page } = browser;
    await page.waitForSelector('#npts');
    await page.click('#draw-btn');
    await page.waitForSelector('#draw-chain:has-text("after drew 25 points")');
    assert.strictEqual(await page.locator('#draw-msg .kalvora-message').count(), 0);

    await page.fill('#npts', '1');
    await page.click('#draw-btn');
    const message = page.locator('#draw-msg .kalvora-message[role="alert"]');
    await message.waitFor();
    assert.strictEqual(await message.textContent(), 'Number of points: give at least 2, not 1');
    // Dark red on light red.
    const style = await message.evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).backgroundColor]);
    assert.deepStrictEqual(style, ['rgb(139, 0, 0)', 'rgb(253, 236, 234)']);
    assert.strictEqual(await page.locator('#draw-status').textContent(), 'drew 25 points');
    assert.strictEqual(await page.locator('#draw-chain').textContent(), 'after drew 25 points');
    assert.strictEqual(await page.locator('#kalvora-errors .kalvora-error').count(), 0, 'not a failed request');
    await browser.screenshot('web_layer_message');

    // Still usable: a good number draws again and clears the message.
    await page.fill('#npts', '7');
    await page.click('#draw-btn');
    await page.waitForSelector('#draw-chain:has-text("after drew 7 points")');
    assert.strictEqual(await page.locator('#draw-msg .kalvora-message').count(), 0);
    await page.click('#run-btn');
    await page.waitForSelector('#status:has-text("sin, click 1")');

    assert.deepStrictEqual(browser.consoleErrors, []);
    assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
  } finally {
    if (browser) await browser.close();
    await app.stop();
  }
});

for (const debug of [false, true]) {
  const mode = debug ? 'debug' : 'production';
  test(`${mode} bundles: a failure without a message line goes to the error list`, async () => {
    const app = await startServer(server, debug ? ['--debug'] : []);
    let browser;
    try {
      browser = await openPage(app.url);
      const { page } = browser;
      await page.waitForSelector('#graph .main-svg');
      await failOnce(page);
      if (debug) {  // the dev tools report it too
        await page.waitForSelector('.test-devtools-error-count');
        assert.strictEqual((await page.locator('.test-devtools-error-count').textContent()).trim(), '1');
      }
      const entry = page.locator('#kalvora-errors .kalvora-error').first();
      assert.match(await entry.locator('.kalvora-error-title').textContent(), /fail-out\.children/);
      assert.strictEqual(await entry.locator('.kalvora-error-text').textContent(),
        'Internal error: deliberate failure <here> (see the server log)');
      // The list sits outside the React root, in a corner, and keeps the newest five.
      assert.strictEqual(await page.locator('#react-entry-point #kalvora-errors').count(), 0);
      assert.strictEqual(await page.locator('#kalvora-errors').evaluate((el) => getComputedStyle(el).position), 'fixed');
      for (let i = 0; i < 5; ++i) await failOnce(page);
      assert.strictEqual(await page.locator('#kalvora-errors .kalvora-error').count(), 5);
      await page.locator('#kalvora-errors .kalvora-error-close').first().click();
      assert.strictEqual(await page.locator('#kalvora-errors .kalvora-error').count(), 4);
      // The rest of the page still answers.
      await page.click('#run-btn');
      await page.waitForSelector('#status:has-text("sin, click 1")');
      await browser.screenshot(`web_layer_errors_${mode}`);
      assert.deepStrictEqual(browser.outsideRequests, [], 'no request may leave 127.0.0.1');
      assert.deepStrictEqual(browser.consoleErrors.filter((e) => !expectedErrors.test(e)), []);
    } finally {
      if (browser) await browser.close();
      await app.stop();
    }
  });
}
