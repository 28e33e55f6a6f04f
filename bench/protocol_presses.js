#!/usr/bin/env node
// How long each analysis takes as the page sees it: a browser-like client (load_main_road.js's)
// presses each run button of a served project a few times in a row over Dash's protocol and
// prints the answer time of every press, the first one apart. Meant for the generated projects
// of make_project, beside the vectorised Python forms of bench/python/vectorised_forms.py.
// Nothing is asserted; node's standard library only.
//
//   node bench/protocol_presses.js --kalvora build/app/kalvora --paths "$(build/bench/make_project DIR 1000 50000)"
//       serves the project on a free port, presses, stops it;
//   node bench/protocol_presses.js --url http://127.0.0.1:8050/ --pid PID
//       presses on a server already running;
//   --presses N         presses per analysis (default 3);
//   --steps a,b,...     among preprocess, welch, mannwhitney, pca, spearman, categorical, roc
//                       (default all, in that order: each works on the matrix the preprocessing
//                       press wrote);
//   --normalization M --imputation M --filter F --transform M
//                       the preprocessing controls pressed (default MedianNorm, NA, 50, NA).
'use strict';

const { Client, Stats, memoryOf, startServer } = require('./load_main_road.js');

function options(argv) {
  const o = {
    presses: 3, steps: 'preprocess,welch,mannwhitney,pca,spearman,categorical,roc',
    normalization: 'MedianNorm', imputation: 'NA', filter: '50', transform: 'NA',
  };
  for (let i = 2; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!(key in o) && !['kalvora', 'paths', 'url', 'pid'].includes(key)) throw new Error(`unknown option ${argv[i]}`);
    o[key] = ['presses', 'pid'].includes(key) ? Number(argv[i + 1]) : argv[i + 1];
  }
  if (!(o.kalvora && o.paths) && !o.url) throw new Error('give --kalvora BIN --paths TEXT, or --url URL [--pid PID]');
  return o;
}

// Stats that also keep the size of the last answer.
class SizedStats extends Stats {
  record(first, status, ms, text) {
    super.record(first, status, ms, text);
    this.lastBytes = text.length;
  }
}

// Times one callback call; a failed answer or a message on the card stops the measure.
async function timed(client, stats, label, first, changed) {
  const before = stats.requests;
  const start = process.hrtime.bigint();
  const status = await client.call(first, changed);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (status !== 200 || stats.failures.has(first)) {
    throw new Error(`${label}: ${stats.failures.get(first) || status}`);
  }
  if (stats.requests !== before + 1) throw new Error(`${label}: no answer recorded`);
  return ms;
}

function optionValue(client, id, wanted) {
  const offered = (client.values.get(`${id}.options`) || []).map((o) => o.value);
  const found = offered.find((v) => String(v).startsWith(wanted));
  if (found === undefined) throw new Error(`${id} offers no ${wanted} (offered: ${offered.join(', ')})`);
  client.values.set(`${id}.value`, found);
  return found;
}

async function presses(o, client, stats, label, first, button, before) {
  const times = [];
  for (let i = 0; i < o.presses; ++i) {
    if (before) await before(i);
    times.push(await timed(client, stats, label, first, client.press(button)));
  }
  const warm = times.slice(1);
  const best = warm.length ? Math.min(...warm) : NaN;
  console.log(`${label.padEnd(28)} first ${times[0].toFixed(0).padStart(6)} ms   then ${warm.map((t) => t.toFixed(0)).join(', ')} ms` +
    `   (best warm ${Number.isNaN(best) ? 'n/a' : best.toFixed(0)} ms)`);
}

// The association choices: a phenotype, the samples chosen through `sampleBy` and its groups.
async function chooseAssociation(client, phenotype, sampleBy, groups) {
  optionValue(client, 'assoc-phenotype-dropdown', phenotype);
  optionValue(client, 'assoc-target-phenotype-dropdown', sampleBy);
  await client.call('assoc-target-groups-dropdown.options', ['assoc-target-phenotype-dropdown.value']);
  const offered = (client.values.get('assoc-target-groups-dropdown.options') || []).map((o) => o.value);
  client.values.set('assoc-target-groups-dropdown.value', groups ? offered.filter((g) => groups.includes(g)) : offered);
  client.values.set('assoc-feature-set-dropdown.value', 'All Features');
}

async function main() {
  const o = options(process.argv);
  const server = o.kalvora ? await startServer(o.kalvora, ['serve', '--paths', o.paths]) : { url: o.url, pid: o.pid, stop: async () => {} };
  const stats = new SizedStats();
  const client = new Client(server.url, stats);
  const steps = o.steps.split(',');
  try {
    const start = Date.now();
    await client.load();
    await client.fill('Tumor', 'Normal');
    await client.fillSections();
    console.log(`page load (preprocessing with the stored settings, dropdowns) ${Date.now() - start} ms`);

    if (steps.includes('preprocess')) {
      client.values.set('preprocess-transform-dropdown.value', o.transform);
      client.values.set('preprocess-normalization-dropdown.value', o.normalization);
      client.values.set('preprocess-imputation-dropdown.value', o.imputation);
      client.values.set('preprocess-max-miss-ratio-input.value', Number(o.filter));
      await presses(o, client, stats, 'preprocessing run', 'preprocess-figure.figure', 'preprocess-button');
    }
    for (const [step, method] of [['welch', 'T-test(Unpaired)'], ['mannwhitney', 'Wilcoxon(Unpaired)']]) {
      if (!steps.includes(step)) continue;
      client.values.set('diff-exp-analysis-methods-dropdown.value', method);
      await presses(o, client, stats, `differential ${method}`, 'diff-inter.data', 'run-diff-button');
    }
    if (steps.includes('pca')) {
      client.values.set('decomposition-method-dropdown.value', 'PCA');
      await presses(o, client, stats, 'principal components', 'decomposition-inter.data', 'run-decomposition-button');
    }
    if (steps.includes('spearman')) {
      await chooseAssociation(client, 'Age', 'Age');
      await presses(o, client, stats, 'association, Age', 'phenotype-feature-result-inter.data', 'run-assoc-button');
    }
    if (steps.includes('categorical') || steps.includes('roc')) {
      await chooseAssociation(client, 'Response', 'Response');
      await presses(o, client, stats, 'association, Response', 'phenotype-feature-result-inter.data', 'run-assoc-button');
    }
    if (steps.includes('roc')) {
      await client.call('assoc-corr-fig.figure', ['phenotype-feature-result-inter.data']);
      const features = (client.values.get('assoc-roc-figure-feature-dropdown.options') || []).map((x) => x.value);
      if (!features.length) throw new Error('the association gave no feature for the ROC figure');
      const picks = [features[0], features[Math.floor(features.length / 2)], features[features.length - 1]];
      const times = [];
      const bytes = [];
      for (let i = 0; i < o.presses; ++i) {
        client.values.set('assoc-roc-figure-feature-dropdown.value', picks[i % picks.length]);
        times.push(await timed(client, stats, 'ROC figure', 'assoc-roc-fig.figure', ['assoc-roc-figure-feature-dropdown.value']));
        bytes.push(stats.lastBytes);
      }
      console.log(`${'ROC figure'.padEnd(28)} ${times.map((t) => t.toFixed(0)).join(', ')} ms, answers of ${bytes.join(', ')} bytes (${features.length} features offered)`);
    }
    if (server.pid) {
      const m = memoryOf(server.pid);
      console.log(`server memory: VmRSS ${(m.rss / 1024).toFixed(0)} MB, VmHWM ${(m.hwm / 1024).toFixed(0)} MB`);
    }
  } finally {
    client.agent.destroy();
    await server.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
