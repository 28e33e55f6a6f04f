// What a failing browser test reports besides its failure: the last screenshot of each page it
// opened and the files the test kept (saved in a folder of its own under ARTIFACTS), the page's
// console and callbacks, and the end of each server's log. By the time a failure reaches the
// test's end, the test's own cleanup has closed its pages and servers, so each leaves here, as it
// is opened and as it closes, what the report needs. A test that passes leaves no file: a run of
// passing tests would otherwise fill the folder with screenshots nobody looks at.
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

// The folder of a test's evidence: one per test, so that its next run, passing or failing,
// replaces what an earlier failure left.
const folderOf = (name) => path.join(ARTIFACTS, name.replace(/[^\w-]+/g, '_').slice(0, 120));

// Keeps `item` of `kind` ("pages": {console, url(), lastView()}; "servers": {log()}; "records":
// {calls, waiting}; "files": {name, data}) for the report of the running test's failure.
function keep(kind, item) {
  if (opened) opened[kind].push(item);
}

// A file the running test made to be looked at (a screenshot), saved only if the test fails.
function keepFile(name, data) {
  keep('files', { name, data });
}

// node's test, bounded by the budget of a test unless `options` say otherwise, reporting a
// failure with what the page and the servers showed when it happened.
function test(name, options, body) {
  if (typeof options === 'function') [options, body] = [{}, options];
  return nodeTest(name, { timeout: budget.test, ...options }, async (t) => {
    opened = { pages: [], servers: [], records: [], files: [] };
    try {
      await body(t);
      fs.rmSync(folderOf(name), { recursive: true, force: true });
    } catch (error) {
      report(name, error);
      throw error;
    } finally {
      opened = null;
    }
  });
}

// Prints, under the failure, the last screenshot of each page (saved in the test's folder under
// ARTIFACTS with the files the test kept), its console and the end of each server's log: the test
// runner shows a test's output beside its failure.
function report(name, error) {
  const lines = [`failure of "${name}": ${String(error && error.message).split('\n')[0]}`];
  const folder = folderOf(name);
  fs.rmSync(folder, { recursive: true, force: true });
  const save = (file, data) => {
    fs.mkdirSync(folder, { recursive: true });
    fs.writeFileSync(path.join(folder, file), data);
    return path.join(folder, file);
  };
  for (const [i, p] of opened.pages.entries()) {
    const shot = p.lastView();
    lines.push(`page ${i}: ${p.url()} (${shot ? `screenshot ${save(`page-${i}.png`, shot)}` : 'no screenshot'})`);
    lines.push(`page ${i} console (last ${LOG_LINES} lines):`, ...p.console.slice(-LOG_LINES));
  }
  if (opened.files.length) lines.push(`kept by the test: ${opened.files.map((f) => save(f.name, f.data)).join(', ')}`);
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

module.exports = { test, keep, keepFile, ARTIFACTS };
