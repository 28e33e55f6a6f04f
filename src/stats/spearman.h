#pragma once
// Spearman's rank correlation as scipy.stats.spearmanr (1.10) gives it: for two vectors without
// missing values with its two-sided p-value (the Pearson correlation of the average ranks, and
// the p-value of t = r * sqrt((n - 2) / ((1 + r)(1 - r))) on n - 2 degrees of freedom), and with
// nan_policy="omit" for vectors with missing values.

#include <cstddef>
#include <span>
#include <vector>

#include "stats/test_result.h"

namespace kalvora::stats {

// x and y pair position by position. NaN for both numbers when there are fewer than 2 pairs,
// when either side is constant, or when the lengths differ.
TestResult spearman(std::span<const double> x, std::span<const double> y);

// The same from the average ranks of both sides (see average_ranks), for loops that rank one
// side once. Ranks of n values sum to n(n + 1)/2, which the centring relies on.
TestResult spearman_of_ranks(std::span<const double> x_ranks, std::span<const double> y_ranks);

// The two-sided p-value of a correlation r of n pairs: 0 when |r| is 1, NaN for a NaN r or
// fewer than 3 pairs.
double correlation_p_value(double r, std::size_t n);

// Without missing values: Pearson's correlation of the average ranks; NaN when either sample is
// constant or has fewer than 2 values. With missing values, scipy's masked path: the pairs where
// both values are present are ranked anew; NaN when every present value is 0, while a sample
// constant over those pairs gives 0 (scipy's masked division keeps the zero covariance). Fewer
// than 2 complete pairs, where scipy raises, give NaN.
double spearman_omit(std::span<const double> x, std::span<const double> y);

// For many coefficients over the same samples: a sample's average ranks, centred and scaled to
// unit length, so that the dot product of two is their Spearman coefficient. Empty when the
// sample holds a missing value, is constant or has fewer than 2 values.
std::vector<double> unit_ranks(std::span<const double> values);
// That dot product, clipped to [-1, 1]; NaN when either side is empty.
double unit_ranks_correlation(std::span<const double> a, std::span<const double> b);

}  // namespace kalvora::stats
