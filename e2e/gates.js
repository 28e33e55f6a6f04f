// Gates on the runs of a server started as kalvora_gated (KALVORA_E2E_GATED, see
// tests/servane/gated_kalvora): a test closes a gate on a step of a run (a text of the step's name,
// such as the name of a table the run writes), presses, waits until the run is held there (it has
// reached the server and computes), does what it tests while the run is going, then opens the gate,
// and the run goes on, or fails with the message the gate was closed with.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const budget = require('./budget');

// The gates of a test's own folder; `env(folder)` is what onDemo starts the server with.
function runGates() {
  let dir;
  const file = (name) => path.join(dir, name);
  return {
    kalvora: process.env.KALVORA_E2E_GATED,
    env(folder) {
      dir = path.join(folder, 'gates');
      fs.mkdirSync(dir, { recursive: true });
      return { KALVORA_TEST_GATE: dir };
    },
    // Closes gate `name` on the steps whose name holds `text`; a run let through then fails with
    // `failure` when given.
    close(name, text, { failure } = {}) {
      fs.writeFileSync(file(name), failure ? `${text}\n${failure}\n` : `${text}\n`);
    },
    // Resolves with the step once a run is held at gate `name`.
    async held(name) {
      const marker = `${file(name)}.held`;
      const until = Date.now() + budget.step;
      while (!fs.existsSync(marker)) {
        if (Date.now() > until) throw new Error(`no run was held at the gate ${name} within ${budget.step} ms`);
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      return fs.readFileSync(marker, 'utf8').trim();
    },
    open(name) {
      fs.rmSync(file(name), { force: true });
    },
  };
}

module.exports = { runGates };
