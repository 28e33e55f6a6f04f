#include "chartora/distinct_points.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace kalvora::chartora {

namespace {

struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // The cell of v among `cells` equal cells; a range of one value is one cell.
  std::size_t cell(double v, std::size_t cells) const {
    if (!(high > low)) return 0;
    const auto c = static_cast<std::size_t>((v - low) / (high - low) * static_cast<double>(cells));
    return std::min(c, cells - 1);
  }
};

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

std::vector<std::size_t> distinct_points(std::span<const double> x, std::span<const double> y,
                                         std::size_t keep_all_below, std::size_t cells) {
  const std::size_t n = std::min(x.size(), y.size());
  std::vector<std::size_t> kept;
  if (n < keep_all_below) {
    for (std::size_t i = 0; i < n; ++i) kept.push_back(i);
    return kept;
  }
  Range x_range, y_range;
  for (std::size_t i = 0; i < n; ++i)
    if (finite(x[i], y[i])) {
      x_range.add(x[i]);
      y_range.add(y[i]);
    }
  std::unordered_set<std::size_t> taken;
  for (std::size_t i = 0; i < n; ++i) {
    if (finite(x[i], y[i]) && !taken.insert(x_range.cell(x[i], cells) * cells + y_range.cell(y[i], cells)).second)
      continue;
    kept.push_back(i);
  }
  return kept;
}

}  // namespace kalvora::chartora
