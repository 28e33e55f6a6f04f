#pragma once
// Wilcoxon signed-rank test, two-sided, as scipy.stats.wilcoxon computes it with
// zero_method="wilcox" and no continuity correction.

#include <span>
#include <vector>

#include "stats/test_result.h"

namespace kalvora::stats {

// Test of the differences x - y, position by position. Zero differences are dropped first.
// The statistic is min(R+, R-). Exact: the null distribution of R+, twice the smaller tail.
// Asymptotic: normal approximation with the tie correction of the variance. Auto takes the
// exact distribution when at most 50 non-zero differences remain and none of their absolute
// values is tied. NaN when every difference is zero; throws std::invalid_argument when the
// lengths differ.
TestResult wilcoxon_signed_rank(std::span<const double> x, std::span<const double> y,
                                PValueMethod method = PValueMethod::Auto);

// Probability of each R+ = 0..n(n+1)/2 for n differences without ties.
std::vector<double> signed_rank_pmf(int n);

}  // namespace kalvora::stats
