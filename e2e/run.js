// Runs browser test files with node's test runner: node run.js FILE_OR_FOLDER...
// Without chromium or playwright-core the run is skipped (exit 77) on a developer's machine
// and fails under CI, where a skipped browser test would hide a broken page.
'use strict';

const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const chromium = process.env.KALVORA_CHROMIUM || '/usr/bin/chromium';
const inCi = Boolean(process.env.CI);
const missing = [];
// playwright-core and the test runner's options used here need Node.js 20.
if (Number(process.versions.node.split('.')[0]) < 20)
  missing.push(`Node.js 20 or later (this is ${process.version}; e2e/fetch-node.sh gives one, which scripts/build.sh --with-tests names to ctest)`);
if (!fs.existsSync(chromium)) missing.push(`chromium (${chromium}; scripts/install-deps.sh --with-tests installs it)`);
if (!fs.existsSync(path.join(__dirname, 'node_modules', 'playwright-core')))
  missing.push('playwright-core (run: e2e/install-driver.sh)');
if (missing.length) {
  console.error(`browser tests cannot run, missing: ${missing.join('; ')}`);
  process.exit(inCi ? 1 : 77);
}

const targets = process.argv.slice(2).flatMap((arg) => {
  const full = path.resolve(arg);
  if (!fs.statSync(full).isDirectory()) return [full];
  return fs.readdirSync(full).filter((f) => f.endsWith('.test.js')).sort().map((f) => path.join(full, f));
});
if (!targets.length) {
  console.error('no browser test files given');
  process.exit(1);
}
const run = spawnSync(process.execPath, ['--test', '--test-concurrency=1', ...targets], { stdio: 'inherit' });
process.exit(run.status === null ? 1 : run.status);
