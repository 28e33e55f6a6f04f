#pragma once
// Multiple-testing correction.

#include <span>
#include <vector>

namespace kalvora::stats {

// Benjamini-Hochberg adjusted p-values over the p-values that are not NaN (NaN stays NaN
// and does not count among the tests); capped at 1, monotone in the p-values.
std::vector<double> benjamini_hochberg(std::span<const double> p_values);

}  // namespace kalvora::stats
