#include "stats/pearson.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace kalvora::stats {

double pearson(std::span<const double> x, std::span<const double> y, WhenConstant when_constant) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if (x.size() != y.size()) return nan;
  // The complete pairs are visited in place, in order, so the sums are those of the pairs
  // copied out.
  const auto complete = [&](std::size_t i) { return !std::isnan(x[i]) && !std::isnan(y[i]); };
  std::size_t n = 0, first = 0;
  double sum_x = 0, sum_y = 0;
  bool x_varies = false, y_varies = false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!complete(i)) continue;
    if (n++ == 0) first = i;
    sum_x += x[i];
    sum_y += y[i];
    x_varies = x_varies || x[i] != x[first];
    y_varies = y_varies || y[i] != y[first];
  }
  if (n < 2) return nan;
  if (!x_varies || !y_varies) return when_constant == WhenConstant::zero ? 0.0 : nan;
  const double mx = sum_x / static_cast<double>(n), my = sum_y / static_cast<double>(n);
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = first; i < x.size(); ++i) {
    if (!complete(i)) continue;
    const double dx = x[i] - mx, dy = y[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  // Spreads too small for their squares to be told from zero.
  if (sxx == 0 || syy == 0) return nan;
  return std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
}

}  // namespace kalvora::stats
