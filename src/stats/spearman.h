#pragma once
// Spearman's rank correlation of two samples as scipy.stats.spearmanr(x, y, nan_policy="omit")
// gives it (1.10).

#include <span>
#include <vector>

namespace kalvora::stats {

// Without missing values: Pearson's correlation of the average ranks; NaN when either sample is
// constant or has fewer than 2 values. With missing values, scipy's masked path: the pairs where
// both values are present are ranked anew; NaN when every present value is 0, while a sample
// constant over those pairs gives 0 (scipy's masked division keeps the zero covariance). Fewer
// than 2 complete pairs, where scipy raises, give NaN.
double spearman_omit(std::span<const double> x, std::span<const double> y);

// Pearson's correlation of two samples without missing values; NaN when either is constant.
double pearson(std::span<const double> x, std::span<const double> y);

// For many coefficients over the same samples: a sample's average ranks, centred and scaled to
// unit length, so that the dot product of two is their Spearman coefficient. Empty when the
// sample holds a missing value, is constant or has fewer than 2 values.
std::vector<double> unit_ranks(std::span<const double> values);
// That dot product, clipped to [-1, 1]; NaN when either side is empty.
double unit_ranks_correlation(std::span<const double> a, std::span<const double> b);

}  // namespace kalvora::stats
