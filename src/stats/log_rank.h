#pragma once
// The two-group log-rank test, as R's survival package computes it (survdiff, rho = 0).

#include <span>

#include "stats/event_counts.h"
#include "stats/test_result.h"

namespace kalvora::stats {

// Mantel-Haenszel chi-square statistic of group A against group B, with one degree of
// freedom; p-value from the chi-square upper tail. When the variance is zero (no death at a
// time when both groups are at risk, or no death at all) the statistic is 0 and p is 1.
// `observed[i]` nonzero: subject i died at `durations[i]`; zero: censored then. Throws
// std::invalid_argument when a group's lengths differ or a duration is not finite.
TestResult log_rank_test(std::span<const double> durations_a, std::span<const char> observed_a,
                         std::span<const double> durations_b, std::span<const char> observed_b);

// The same test on groups already condensed, for callers that test one group against many.
TestResult log_rank_test(const EventCounts& a, const EventCounts& b);

// P(X > x) for a chi-square X with `df` degrees of freedom.
double chi_square_sf(double x, double df);

}  // namespace kalvora::stats
