#include "chartora/box_stats.h"

#include <algorithm>
#include <cmath>

namespace kalvora::chartora {

namespace {

// plotly.js's quantile: the value at position p * n - 0.5 of the sorted values, interpolated
// between its two neighbours with the same operations, so the result is the same double.
double quantile(const std::vector<double>& sorted, double p) {
  const double position = p * static_cast<double>(sorted.size()) - 0.5;
  if (position < 0) return sorted.front();
  if (position > static_cast<double>(sorted.size() - 1)) return sorted.back();
  const double fraction = std::fmod(position, 1.0);
  return fraction * sorted[static_cast<std::size_t>(std::ceil(position))] +
         (1 - fraction) * sorted[static_cast<std::size_t>(std::floor(position))];
}

// plotly.js searches for the fences with a tolerance of a billionth of the mean gap between
// neighbouring values (1 for a single value), so a value a rounding error past 1.5 IQR still
// ends a whisker.
double search_tolerance(const std::vector<double>& sorted) {
  const std::size_t n = sorted.size();
  const double step = n > 1 ? (sorted.back() - sorted.front()) / static_cast<double>(n - 1) : 1.0;
  return step * 1e-9;
}

// The lowest value from 1.5 IQR below q1 on, never above q1.
double lower_fence(const std::vector<double>& sorted, double q1, double q3, double tolerance) {
  const double bound = 2.5 * q1 - 1.5 * q3 - tolerance;
  const auto first_inside = std::lower_bound(sorted.begin(), sorted.end(), bound);
  const std::size_t at = std::min<std::size_t>(first_inside - sorted.begin(), sorted.size() - 1);
  return std::min(q1, sorted[at]);
}

// The highest value up to 1.5 IQR above q3, never below q3.
double upper_fence(const std::vector<double>& sorted, double q1, double q3, double tolerance) {
  const double bound = 2.5 * q3 - 1.5 * q1 + tolerance;
  const auto past_inside = std::upper_bound(sorted.begin(), sorted.end(), bound);
  const std::size_t at = past_inside == sorted.begin() ? 0 : (past_inside - sorted.begin()) - 1;
  return std::max(q3, sorted[at]);
}

// Values of one side, outermost first, leaving out those within `spacing` of the last kept.
template <typename Iterator>
std::vector<double> spaced(Iterator outermost, Iterator end, double spacing) {
  std::vector<double> kept;
  for (; outermost != end; ++outermost) {
    if (kept.empty() || std::abs(*outermost - kept.back()) >= spacing) kept.push_back(*outermost);
  }
  return kept;
}

}  // namespace

BoxStats box_of(std::vector<double>& values) {
  std::erase_if(values, [](double v) { return !std::isfinite(v); });
  std::sort(values.begin(), values.end());
  BoxStats box;
  box.count = values.size();
  if (values.empty()) return box;

  box.q1 = quantile(values, 0.25);
  box.median = quantile(values, 0.5);
  box.q3 = quantile(values, 0.75);
  const double tolerance = search_tolerance(values);
  box.lowerfence = lower_fence(values, box.q1, box.q3, tolerance);
  box.upperfence = upper_fence(values, box.q1, box.q3, tolerance);
  box.below = std::lower_bound(values.begin(), values.end(), box.lowerfence) - values.begin();
  box.above = values.end() - std::upper_bound(values.begin(), values.end(), box.upperfence);
  return box;
}

std::vector<double> drawn_outliers(const std::vector<double>& sorted, const BoxStats& box,
                                   double spacing) {
  const auto low = spaced(sorted.begin(), sorted.begin() + box.below, spacing);
  const auto high = spaced(sorted.rbegin(), sorted.rbegin() + box.above, spacing);
  std::vector<double> out;
  out.reserve(low.size() + high.size());
  if (!low.empty()) out.push_back(low.front());
  if (!high.empty()) out.push_back(high.front());
  std::size_t i = 1, j = 1;
  while (i < low.size() || j < high.size()) {
    const bool take_low = j >= high.size() ||
        (i < low.size() && box.lowerfence - low[i] >= high[j] - box.upperfence);
    out.push_back(take_low ? low[i++] : high[j++]);
  }
  return out;
}

std::size_t outliers_per_box(std::vector<std::size_t> counts, std::size_t budget) {
  std::sort(counts.begin(), counts.end());
  // Raise a common cap box by box, from the fewest outliers up, while the total fits.
  std::size_t kept_whole = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    const std::size_t capped = counts.size() - i;
    if (kept_whole + counts[i] * capped > budget) {
      return std::max<std::size_t>((budget - kept_whole) / capped, 2);
    }
    kept_whole += counts[i];
  }
  return counts.empty() ? 0 : counts.back();
}

}  // namespace kalvora::chartora
