#include "stats/spearman.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "stats/ranks.h"
#include "stats/t_tests.h"

namespace kalvora::stats {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double correlation_p_value(double r, std::size_t n) {
  if (std::isnan(r) || n < 3) return nan;
  const double dof = static_cast<double>(n - 2);
  // At |r| = 1 the quotient is infinite and so is t: p = 0. Rounding may leave the quotient a
  // hair below zero; it is taken as zero, as scipy clips it.
  const double quotient = std::max(0.0, dof / ((r + 1.0) * (1.0 - r)));
  return t_two_sided_p(r * std::sqrt(quotient), dof);
}

TestResult spearman_of_ranks(std::span<const double> x_ranks, std::span<const double> y_ranks) {
  const std::size_t n = x_ranks.size();
  if (n < 2 || y_ranks.size() != n) return {};
  const double centre = 0.5 * static_cast<double>(n + 1);  // the mean of n average ranks
  double sxy = 0.0, sxx = 0.0, syy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double dx = x_ranks[i] - centre;
    const double dy = y_ranks[i] - centre;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  if (sxx == 0.0 || syy == 0.0) return {};
  // numpy's corrcoef, step by step: the covariances scaled by 1/(n - 1), the cross term divided
  // by the standard deviation of y, then by that of x, and clipped to [-1, 1].
  const double scale = 1.0 / static_cast<double>(n - 1);
  const double r = std::clamp(sxy * scale / std::sqrt(syy * scale) / std::sqrt(sxx * scale), -1.0, 1.0);
  return {r, correlation_p_value(r, n)};
}

TestResult spearman(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size()) return {};
  return spearman_of_ranks(average_ranks(x), average_ranks(y));
}

}  // namespace kalvora::stats
