#!/usr/bin/env node
// Writes a wide project for measuring the server on large matrices: a "Protein" matrix of
// SAMPLES rows by FEATURES columns (samples in rows, their IDs in the first column, TAB-
// separated, positive values with 2% missing), a sample-information table with a
// "Pathological_Status" column (Tumor / Normal) and an empty output folder. Fixed seed.
//
//   node bench/make_wide_project.js DIR [SAMPLES=300] [FEATURES=30000]
//   build/app/kalvora serve --out-dir DIR/out --meta DIR/info.txt --source Protein=DIR/protein.txt
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const [dir, samples = 300, features = 30000] = [process.argv[2], Number(process.argv[3] || 300),
  Number(process.argv[4] || 30000)];
if (!dir) throw new Error('usage: make_wide_project.js DIR [SAMPLES] [FEATURES]');

let seed = 12345;
const uniform = () => {  // xorshift32: the same project on every machine
  seed ^= seed << 13; seed >>>= 0; seed ^= seed >>> 17; seed ^= seed << 5; seed >>>= 0;
  return seed / 4294967296;
};
const normal = () => Math.sqrt(-2 * Math.log(uniform() + 1e-12)) * Math.cos(2 * Math.PI * uniform());

fs.mkdirSync(path.join(dir, 'out'), { recursive: true });
const ids = Array.from({ length: samples }, (_, i) => `S${String(i + 1).padStart(4, '0')}`);
const status = ids.map((_, i) => (i % 2 ? 'Normal' : 'Tumor'));
fs.writeFileSync(path.join(dir, 'info.txt'), ['SampleID\tPathological_Status\tAge',
  ...ids.map((id, i) => `${id}\t${status[i]}\t${40 + Math.floor(uniform() * 40)}`)].join('\n') + '\n');

const out = fs.openSync(path.join(dir, 'protein.txt'), 'w');
fs.writeSync(out, `SampleID\t${Array.from({ length: features }, (_, j) => `P${String(j + 1).padStart(5, '0')}`).join('\t')}\n`);
for (let i = 0; i < samples; ++i) {
  const row = [ids[i]];
  for (let j = 0; j < features; ++j) {
    const shift = status[i] === 'Tumor' && j % 50 === 0 ? 1.5 : 0;
    row.push(uniform() < 0.02 ? '' : (2 ** (20 + 2 * normal() + shift)).toFixed(1));
  }
  fs.writeSync(out, row.join('\t') + '\n');
}
fs.closeSync(out);
console.log(`wrote ${dir}: ${samples} samples x ${features} features`);
