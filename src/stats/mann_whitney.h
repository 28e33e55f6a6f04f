#pragma once
// Mann-Whitney U test, two-sided, as scipy.stats.mannwhitneyu computes it.

#include <span>
#include <vector>

#include "stats/test_result.h"

namespace kalvora::stats {

// The statistic is U of x (scipy's U1). Exact: twice the upper tail of the null distribution
// of U at max(U1, U2). Asymptotic: normal approximation with tie and continuity correction.
// Auto takes the exact distribution when both samples hold at most 8 values and no value is
// tied, the approximation otherwise. NaN when either sample is empty.
TestResult mann_whitney_u(std::span<const double> x, std::span<const double> y,
                          PValueMethod method = PValueMethod::Auto);

// Number of arrangements giving each U = 0..m*n for samples of m and n values without ties.
std::vector<double> mann_whitney_counts(int m, int n);

}  // namespace kalvora::stats
