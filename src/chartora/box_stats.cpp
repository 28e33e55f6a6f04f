#include "chartora/box_stats.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace kalvora::chartora {

namespace {

// plotly.js's quantile: the value at position p * n - 0.5 of the sorted values, interpolated
// between its two neighbours with the same operations, so the result is the same double.
// `values` holds at those positions what sorting would put there (see read_positions).
double quantile(std::span<const double> values, double p) {
  const double position = p * static_cast<double>(values.size()) - 0.5;
  if (position < 0) return values.front();
  if (position > static_cast<double>(values.size() - 1)) return values.back();
  const double fraction = std::fmod(position, 1.0);
  return fraction * values[static_cast<std::size_t>(std::ceil(position))] +
         (1 - fraction) * values[static_cast<std::size_t>(std::floor(position))];
}

// plotly.js searches for the fences with a tolerance of a billionth of the mean gap between
// neighbouring values (1 for a single value), so a value a rounding error past 1.5 IQR still
// ends a whisker.
double search_tolerance(std::span<const double> values) {
  const std::size_t n = values.size();
  const double step = n > 1 ? (values.back() - values.front()) / static_cast<double>(n - 1) : 1.0;
  return step * 1e-9;
}

// Where a full sort would leave the values at the given positions (ascending, relative to
// `offset`), with no larger value before and no smaller one after each of them: a handful of
// partial selections instead of sorting everything.
void select_positions(std::span<double> values, std::span<const std::size_t> positions,
                      std::size_t offset) {
  if (positions.empty()) return;
  const std::size_t middle = positions.size() / 2;
  const std::size_t at = positions[middle] - offset;
  std::nth_element(values.begin(), values.begin() + at, values.end());
  select_positions(values.first(at), positions.first(middle), offset);
  select_positions(values.subspan(at + 1), positions.subspan(middle + 1), offset + at + 1);
}

// The positions of the sorted values plotly.js reads: both ends and the neighbours of each
// quartile position.
std::vector<std::size_t> read_positions(std::size_t n) {
  std::vector<std::size_t> positions{0, n - 1};
  for (double p : {0.25, 0.5, 0.75}) {
    const double position = std::clamp(p * static_cast<double>(n) - 0.5, 0.0, static_cast<double>(n - 1));
    positions.push_back(static_cast<std::size_t>(std::floor(position)));
    positions.push_back(static_cast<std::size_t>(std::ceil(position)));
  }
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

// The lowest value from 1.5 IQR below q1 on, never above q1.
double lower_fence(std::span<const double> values, double q1, double q3, double tolerance) {
  const double bound = 2.5 * q1 - 1.5 * q3 - tolerance;
  double lowest_inside = q1;
  for (double v : values) {
    if (v >= bound && v < lowest_inside) lowest_inside = v;
  }
  return lowest_inside;
}

// The highest value up to 1.5 IQR above q3, never below q3.
double upper_fence(std::span<const double> values, double q1, double q3, double tolerance) {
  const double bound = 2.5 * q3 - 1.5 * q1 + tolerance;
  double highest_inside = q3;
  for (double v : values) {
    if (v <= bound && v > highest_inside) highest_inside = v;
  }
  return highest_inside;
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
  BoxStats box;
  box.count = values.size();
  if (values.empty()) return box;

  select_positions(values, read_positions(values.size()), 0);
  box.q1 = quantile(values, 0.25);
  box.median = quantile(values, 0.5);
  box.q3 = quantile(values, 0.75);
  const double tolerance = search_tolerance(values);
  box.lowerfence = lower_fence(values, box.q1, box.q3, tolerance);
  box.upperfence = upper_fence(values, box.q1, box.q3, tolerance);

  const auto low_end = std::partition(values.begin(), values.end(),
                                      [&](double v) { return v < box.lowerfence; });
  const auto high_begin = std::partition(low_end, values.end(),
                                         [&](double v) { return v <= box.upperfence; });
  std::sort(values.begin(), low_end);
  std::sort(high_begin, values.end());
  box.below = low_end - values.begin();
  box.above = values.end() - high_begin;
  return box;
}

std::vector<double> drawn_outliers(const std::vector<double>& values, const BoxStats& box,
                                   double spacing) {
  const auto low = spaced(values.begin(), values.begin() + box.below, spacing);
  const auto high = spaced(values.rbegin(), values.rbegin() + box.above, spacing);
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
