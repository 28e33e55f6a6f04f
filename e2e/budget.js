// Every wait of the tests in this folder comes from one budget: the longest that one step (a
// server's start, a page load, a run with its figures, a click) may take in the busiest run of the
// README's test command (ctest -j8 beside eight other busy processes), with room to spare. A step
// that takes longer has failed and says so at once; a test gets many steps' worth in all, and a
// measure of large projects many more. KALVORA_E2E_STEP_SECONDS sets the step.
'use strict';

const step = Number(process.env.KALVORA_E2E_STEP_SECONDS || 120) * 1000;

module.exports = { step, test: 8 * step, measure: 15 * step };
