#include "stats/spearman.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "stats/pearson.h"
#include "stats/ranks.h"
#include "stats/summary.h"
#include "stats/t_tests.h"

namespace kalvora::stats {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

double clipped(double r) { return std::clamp(r, -1.0, 1.0); }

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

double spearman_omit(std::span<const double> x, std::span<const double> y) {
  const bool any_missing = std::any_of(x.begin(), x.end(), [](double v) { return std::isnan(v); }) ||
                           std::any_of(y.begin(), y.end(), [](double v) { return std::isnan(v); });
  if (!any_missing) return pearson(average_ranks(x), average_ranks(y));
  std::vector<double> px, py;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i]) || std::isnan(y[i])) continue;
    px.push_back(x[i]);
    py.push_back(y[i]);
  }
  const bool all_zero = std::all_of(px.begin(), px.end(), [](double v) { return v == 0; }) &&
                        std::all_of(py.begin(), py.end(), [](double v) { return v == 0; });
  if (px.size() < 2 || all_zero) return nan;
  return pearson(average_ranks(px), average_ranks(py), WhenConstant::zero);
}

std::vector<double> unit_ranks(std::span<const double> values) {
  if (values.size() < 2 || std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); })) return {};
  std::vector<double> ranks = average_ranks(values);
  const double centre = mean(ranks);
  double squares = 0.0;
  for (double& r : ranks) {
    r -= centre;
    squares += r * r;
  }
  if (!(squares > 0)) return {};
  const double norm = std::sqrt(squares);
  for (double& r : ranks) r /= norm;
  return ranks;
}

double unit_ranks_correlation(std::span<const double> a, std::span<const double> b) {
  if (a.empty() || b.empty()) return nan;
  double s = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) s += a[k] * b[k];
  return clipped(s);
}

}  // namespace kalvora::stats
