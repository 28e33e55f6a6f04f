#pragma once
// Ranks with ties, shared by the rank tests.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace kalvora::stats {

// 1-based ranks; tied values share the average of their ranks (scipy's rankdata "average").
std::vector<double> average_ranks(std::span<const double> values);
// Same, into `ranks` with `sorted` as sorting room, so a loop can reuse both buffers.
void average_ranks_into(std::span<const double> values, std::vector<double>& ranks,
                        std::vector<std::pair<double, std::size_t>>& sorted);

// Sum of t^3 - t over the groups of t equal values: the tie correction of rank statistics.
double tie_term(std::span<const double> values);

bool has_ties(std::span<const double> values);

// What the rank tests need of one sort of their pooled values: the sum of the average ranks
// of the values marked true, and the tie term of all values.
struct MarkedRankSum {
  double marked = 0.0;
  double tie_term = 0.0;
};
// Sorts `values` (value, mark) in place.
MarkedRankSum marked_rank_sum(std::vector<std::pair<double, bool>>& values);

}  // namespace kalvora::stats
