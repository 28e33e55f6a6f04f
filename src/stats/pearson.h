#pragma once
// Pearson's correlation coefficient, the one computation of it for values and for ranks. Left
// to their own loops: Spearman on ranks whose centre is known (spearman_of_ranks, in numpy's
// order of operations), unit-length ranks reused across many coefficients (unit_ranks), and the
// correlation of features with principal component scores, which follows from the
// decomposition itself (score_correlations).

#include <span>

namespace kalvora::stats {

// What a sample without spread gives. scipy.stats.pearsonr and spearmanr leave the coefficient
// undefined; scipy's masked Spearman path (nan_policy="omit") divides the zero covariance by a
// masked zero and keeps 0.
enum class WhenConstant { undefined, zero };

// The correlation of x and y paired position by position, over the pairs where both values are
// present (NaN marks a missing value): means as sums divided by the count, the centred cross
// and square sums, and their quotient clipped to [-1, 1] as scipy clips the rounding overshoot.
// NaN when the lengths differ or fewer than 2 pairs remain. A side whose values over those
// pairs are all equal (scipy's test, so a mean that rounds off its value cannot make a spurious
// spread) gives NaN, or 0 with WhenConstant::zero.
double pearson(std::span<const double> x, std::span<const double> y,
               WhenConstant when_constant = WhenConstant::undefined);

}  // namespace kalvora::stats
