#pragma once
// Plain summaries of a sample of numbers.

#include <span>
#include <vector>

namespace kalvora::stats {

// Median of the values that are not NaN (numpy's nanmedian); NaN when there are none.
double median_of_present(std::span<const double> values);

// Median of values that are all present; reorders them. NaN when there are none.
double median_in_place(std::span<double> values);

// The values that are not NaN, in their order.
std::vector<double> present_values(std::span<const double> values);
// Same, into `out` (cleared first), so a loop can reuse one buffer.
void present_values_into(std::span<const double> values, std::vector<double>& out);

double mean(std::span<const double> values);
// Variance with n - 1 in the denominator, from the deviations about the mean (two passes,
// as numpy does, to avoid the cancellation of the one-pass formula).
double sample_variance(std::span<const double> values);

}  // namespace kalvora::stats
