#pragma once
// Ranks with ties, shared by the rank tests.

#include <span>
#include <vector>

namespace kalvora::stats {

// 1-based ranks; tied values share the average of their ranks (scipy's rankdata "average").
std::vector<double> average_ranks(std::span<const double> values);

// Sum of t^3 - t over the groups of t equal values: the tie correction of rank statistics.
double tie_term(std::span<const double> values);

bool has_ties(std::span<const double> values);

}  // namespace kalvora::stats
