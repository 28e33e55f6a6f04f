/*
 * Computes the two-group log-rank test by walking both groups' condensed times in ascending order,
 * summing group A's observed minus expected deaths and their hypergeometric variance, then taking
 * the chi-square upper tail with Boost.
 */
#include "stats/log_rank.h"

#include <cmath>

#include <boost/math/distributions/chi_squared.hpp>

#include "stats/boost_policy.h"

namespace kalvora::stats {

double chi_square_sf(double x, double df) {
  // NaN passes through, and nonpositive or infinite values get their limits without calling Boost.
  if (std::isnan(x)) return x;
  if (x <= 0) return 1.0;
  if (std::isinf(x)) return 0.0;
  const boost::math::chi_squared_distribution<double, DoublePolicy> chi_square(df);
  return boost::math::cdf(boost::math::complement(chi_square, x));
}

TestResult log_rank_test(std::span<const double> durations_a, std::span<const char> observed_a,
                         std::span<const double> durations_b, std::span<const char> observed_b) {
  return log_rank_test(event_counts(durations_a, observed_a), event_counts(durations_b, observed_b));
}

TestResult log_rank_test(const EventCounts& a, const EventCounts& b) {
  double at_risk_a = static_cast<double>(a.subjects);
  double at_risk_b = static_cast<double>(b.subjects);
  double observed_minus_expected = 0;
  double variance = 0;
  // Walk the union of both groups' times in ascending order.
  std::size_t i = 0, j = 0;
  while (i < a.time.size() || j < b.time.size()) {
    // On equal times both flags are set, so the deaths of both groups are pooled at that time.
    const bool take_a = j == b.time.size() || (i < a.time.size() && a.time[i] <= b.time[j]);
    const bool take_b = i == a.time.size() || (j < b.time.size() && b.time[j] <= a.time[i]);
    const double died_a = take_a ? static_cast<double>(a.events[i]) : 0.0;
    const double died_b = take_b ? static_cast<double>(b.events[j]) : 0.0;
    const double died = died_a + died_b;
    // Counts subjects at risk before this time's removals, so those censored at t still count at
    // t.
    const double n = at_risk_a + at_risk_b;
    if (died > 0) {
      observed_minus_expected += died_a - died * at_risk_a / n;
      // Example: 3 at risk in A, 2 in B, 1 death: expected for A is 0.6 and the variance gains
      // 3·2·1·4 / (25·4) = 0.24. The n > 1 guard avoids dividing by zero.
      if (n > 1) variance += at_risk_a * at_risk_b * died * (n - died) / (n * n * (n - 1));
    }
    if (take_a) at_risk_a -= died_a + static_cast<double>(a.censored[i++]);
    if (take_b) at_risk_b -= died_b + static_cast<double>(b.censored[j++]);
  }
  // The negated test also catches a NaN variance.
  if (!(variance > 0)) return {0.0, 1.0};
  const double statistic = observed_minus_expected * observed_minus_expected / variance;
  return {statistic, chi_square_sf(statistic, 1)};
}

}  // namespace kalvora::stats
