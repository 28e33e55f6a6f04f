/*
 * Plain sample summaries: filtering out NaN, a median by partial selection, the mean, and the n -
 * 1 variance, each NaN below its minimum size.
 */
#include "stats/summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kalvora::stats {

void present_values_into(std::span<const double> values, std::vector<double>& out) {
  out.clear();
  for (double v : values)
    if (!std::isnan(v)) out.push_back(v);
}

std::vector<double> present_values(std::span<const double> values) {
  std::vector<double> present;
  present.reserve(values.size());
  present_values_into(values, present);
  return present;
}

double median_in_place(std::span<double> values) {
  const std::size_t n = values.size();
  if (n == 0) return std::numeric_limits<double>::quiet_NaN();
  // The middle is index n / 2, so for n = 4 it is index 2, the upper of the two middle values.
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(values.begin(), middle, values.end());
  const double upper = *middle;
  if (n % 2 == 1) return upper;
  // After nth_element, every element before the middle is no greater than it, so the lower middle
  // is the prefix's maximum. For {4, 1, 3, 2}: upper 3, lower 2, median 2.5.
  const double lower = *std::max_element(values.begin(), middle);
  return 0.5 * (lower + upper);
}

double median_of_present(std::span<const double> values) {
  std::vector<double> present = present_values(values);
  return median_in_place(present);
}

double mean(std::span<const double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

double sample_variance(std::span<const double> values) {
  // One value would leave a zero denominator n - 1.
  if (values.size() < 2) return std::numeric_limits<double>::quiet_NaN();
  const double m = mean(values);
  double squares = 0.0;
  for (double v : values) squares += (v - m) * (v - m);
  return squares / static_cast<double>(values.size() - 1);
}

}  // namespace kalvora::stats
