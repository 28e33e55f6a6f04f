// What a failing browser test reports besides its failure: the last screenshot of each page it
// opened (saved in ARTIFACTS), the page's console and callbacks, and the end of each server's
// log. By the time a failure reaches the test's end, the test's own cleanup has closed its pages
// and servers, so each leaves here, as it is opened and as it closes, what the report needs.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const nodeTest = require('node:test');
const budget = require('./budget');

const ARTIFACTS = process.env.KALVORA_E2E_ARTIFACTS || path.join(__dirname, 'artifacts');
const LOG_LINES = 80;

// What the running test opened; nothing outside a test.
let opened = null;

const lastLines = (text, n) => text.split('\n').slice(-n - 1).join('\n');

// Keeps `item` of `kind` ("pages": {console, url(), lastView()}; "servers": {log()}; "records":
// {calls, waiting}) for the report of the running test's failure.
function keep(kind, item) {
  if (opened) opened[kind].push(item);
}

// node's test, bounded by the budget of a test unless `options` say otherwise, reporting a
// failure with what the page and the servers showed when it happened.
function test(name, options, body) {
  if (typeof options === 'function') [options, body] = [{}, options];
  return nodeTest(name, { timeout: budget.test, ...options }, async (t) => {
    opened = { pages: [], servers: [], records: [] };
    try {
      await body(t);
    } catch (error) {
      report(name, error);
      throw error;
    } finally {
      opened = null;
    }
  });
}

// Prints, under the failure, the last screenshot of each page (saved in ARTIFACTS), its console
// and the end of each server's log: the test runner shows a test's output beside its failure.
function report(name, error) {
  const lines = [`failure of "${name}": ${String(error && error.message).split('\n')[0]}`];
  for (const [i, p] of opened.pages.entries()) {
    const shot = p.lastView();
    if (shot) {
      fs.mkdirSync(ARTIFACTS, { recursive: true });
      const file = path.join(ARTIFACTS, `failure-${name.replace(/[^\w-]+/g, '_').slice(0, 60)}-${i}.png`);
      fs.writeFileSync(file, shot);
      lines.push(`page ${i}: ${p.url()} (screenshot ${file})`);
    } else {
      lines.push(`page ${i}: ${p.url()} (no screenshot)`);
    }
    lines.push(`page ${i} console (last ${LOG_LINES} lines):`, ...p.console.slice(-LOG_LINES));
  }
  for (const [i, r] of opened.records.entries()) {
    lines.push(`page ${i} callbacks (last ${LOG_LINES}: status, output, what triggered it):`, ...r.calls.slice(-LOG_LINES));
    const now = Date.now();
    const waiting = [...r.waiting.values()].map((w) => `${now - w.since} ms: ${w.call}`);
    lines.push(`page ${i} callbacks still unanswered:`, ...(waiting.length ? waiting : ['none']));
  }
  for (const [i, s] of opened.servers.entries()) {
    lines.push(`server ${i} log (last ${LOG_LINES} lines):`, lastLines(s.log(), LOG_LINES));
  }
  console.error(lines.join('\n'));
}

module.exports = { test, keep, ARTIFACTS };
