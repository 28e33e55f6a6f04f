/*
 * Computes Pearson's r over the index pairs where neither value is NaN, reading only as many pairs
 * as the shorter span holds. It gathers those pairs, takes their means, and then sums the centred
 * cross products and squares.
 */
#include "chartora/pearson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kalvora::chartora {

double pearson_complete(std::span<const double> x, std::span<const double> y) {
  std::vector<double> xs;
  std::vector<double> ys;
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!std::isnan(x[i]) && !std::isnan(y[i])) {
      xs.push_back(x[i]);
      ys.push_back(y[i]);
    }
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  if (xs.size() < 2) return nan;
  double mx = 0;
  double my = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    mx += xs[i];
    my += ys[i];
  }
  mx /= static_cast<double>(xs.size());
  my /= static_cast<double>(ys.size());
  double sxy = 0;
  double sxx = 0;
  double syy = 0;
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double dx = xs[i] - mx;
    const double dy = ys[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  // Zero spread on either side would divide by zero, so NaN is returned instead. For example, x =
  // {1, 2, 3} with y = {4, 4, 4} gives syy = 0.
  if (sxx == 0 || syy == 0) return nan;
  // SciPy clips the rounding overshoot the same way.
  return std::clamp(sxy / std::sqrt(sxx * syy), -1.0, 1.0);
}

}  // namespace kalvora::chartora
