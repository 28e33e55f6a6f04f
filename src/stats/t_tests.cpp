/*
 * Two-sided t-tests. welch_t_test and paired_t_test build their statistics from mean and
 * sample_variance and hand them to t_two_sided_p, which evaluates Boost's Student t distribution
 * under DoublePolicy.
 */
#include "stats/t_tests.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include <boost/math/distributions/students_t.hpp>

#include "stats/boost_policy.h"
#include "stats/summary.h"

namespace kalvora::stats {

double t_two_sided_p(double t, double df) {
  if (std::isnan(t) || std::isnan(df)) return std::nan("");
  // An infinite t arises when the standard error is 0 with a non-zero mean difference, for example
  // paired differences that all equal 2.
  if (std::isinf(t)) return 0.0;
  const boost::math::students_t_distribution<double, DoublePolicy> dist(df);
  // The complement gives the upper tail directly rather than as 1 - cdf, which would lose small
  // p-values to cancellation.
  return 2.0 * boost::math::cdf(boost::math::complement(dist, std::fabs(t)));
}

TestResult welch_t_test(std::span<const double> x, std::span<const double> y) {
  if (x.size() < 2 || y.size() < 2) return {};
  const double n1 = static_cast<double>(x.size());
  const double n2 = static_cast<double>(y.size());
  const double vn1 = sample_variance(x) / n1;
  const double vn2 = sample_variance(y) / n2;
  // The Welch–Satterthwaite degrees of freedom.
  double df = (vn1 + vn2) * (vn1 + vn2) / (vn1 * vn1 / (n1 - 1) + vn2 * vn2 / (n2 - 1));
  // Two constant samples leave 0/0 degrees of freedom; scipy takes 1 then.
  if (std::isnan(df)) df = 1.0;
  // Constant samples with different means give an infinite t and p = 0. With equal means, t is
  // 0/0, which is NaN.
  const double t = (mean(x) - mean(y)) / std::sqrt(vn1 + vn2);
  return {t, t_two_sided_p(t, df)};
}

TestResult paired_t_test(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size())
    throw std::invalid_argument("paired t-test: the two samples differ in length");
  if (x.size() < 2) return {};
  std::vector<double> d(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) d[i] = x[i] - y[i];
  const double n = static_cast<double>(d.size());
  // When every difference is the same non-zero value the variance is 0 and t is infinite. When
  // every difference is zero, t is NaN.
  const double t = mean(d) / std::sqrt(sample_variance(d) / n);
  return {t, t_two_sided_p(t, n - 1)};
}

}  // namespace kalvora::stats
