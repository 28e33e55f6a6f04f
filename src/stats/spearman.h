#pragma once
// Spearman's rank correlation with its two-sided p-value, as scipy.stats.spearmanr gives them
// for two vectors without missing values: the Pearson correlation of the average ranks, and
// the p-value of t = r * sqrt((n - 2) / ((1 + r)(1 - r))) on n - 2 degrees of freedom.

#include <cstddef>
#include <span>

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

}  // namespace kalvora::stats
