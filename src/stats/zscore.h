#pragma once
// Standard scores as scipy.stats.zscore gives them, with numpy's own summation so the values
// agree to the last bit with what the reference tool clusters.

#include <span>

namespace kalvora::stats {

// numpy's sum of contiguous values: pairwise, eight accumulators per block of up to 128.
double numpy_sum(std::span<const double> values);
// numpy's mean: that sum divided by the count.
double numpy_mean(std::span<const double> values);

// zscore(values) with ddof 0: (v - mean) / population SD. When every value equals the first
// (constant, or a single value) the scores are NaN, as scipy gives them. Returns whether every
// score is finite (false also when a value is NaN or infinite). `out` has the size of `values`.
bool zscore_into(std::span<const double> values, std::span<double> out);

}  // namespace kalvora::stats
