#pragma once
// Student t-tests, two-sided, as scipy.stats computes them.

#include <span>

#include "stats/test_result.h"

namespace kalvora::stats {

// Welch's unequal-variance t-test of x against y (scipy's ttest_ind, equal_var=False).
// NaN when either sample has fewer than 2 values.
TestResult welch_t_test(std::span<const double> x, std::span<const double> y);

// Paired t-test of x against y, position by position (scipy's ttest_rel). NaN when there are
// fewer than 2 pairs; throws std::invalid_argument when the lengths differ.
TestResult paired_t_test(std::span<const double> x, std::span<const double> y);

// Two-sided p-value of a t statistic with the given degrees of freedom; 0 for an infinite
// statistic, NaN for a NaN one.
double t_two_sided_p(double t, double df);

}  // namespace kalvora::stats
