/*
 * Ranks values with ties averaged and sums the tie correction t^3 - t over each run of t equal
 * values. Every routine sorts and then walks runs of equal values, so a run gets the mean of the
 * 1-based ranks it spans. The marked rank sum does both in one pass and totals the ranks of the
 * flagged values only.
 */
#include "stats/ranks.h"

#include <algorithm>
#include <numeric>

namespace kalvora::stats {

namespace {

std::vector<double> sorted_copy(std::span<const double> values) {
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace

std::vector<double> average_ranks(std::span<const double> values) {
  std::vector<double> ranks;
  std::vector<std::pair<double, std::size_t>> sorted;
  average_ranks_into(values, ranks, sorted);
  return ranks;
}

void average_ranks_into(std::span<const double> values, std::vector<double>& ranks,
                        std::vector<std::pair<double, std::size_t>>& sorted) {
  const std::size_t n = values.size();
  // Values beside their positions: the sort moves them together, in one buffer.
  sorted.resize(n);
  for (std::size_t i = 0; i < n; ++i) sorted[i] = {values[i], i};
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ranks.resize(n);
  // A worked case: a run at sorted positions 2..4 has start 2 and end 5, so each member gets 0.5 *
  // (3 + 5) = 4, the mean of ranks 3, 4 and 5.
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start + 1;
    while (end < n && sorted[end].first == sorted[start].first) ++end;
    // Positions start..end-1 hold equal values: 1-based ranks start+1..end, averaged.
    const double rank = 0.5 * static_cast<double>(start + 1 + end);
    for (std::size_t i = start; i < end; ++i) ranks[sorted[i].second] = rank;
    start = end;
  }
}

double tie_term(std::span<const double> values) {
  const std::vector<double> sorted = sorted_copy(values);
  double term = 0.0;
  for (std::size_t start = 0; start < sorted.size();) {
    std::size_t end = start + 1;
    while (end < sorted.size() && sorted[end] == sorted[start]) ++end;
    const double t = static_cast<double>(end - start);
    // A run of 3 adds 27 - 3 = 24, and a lone value adds 0.
    term += t * t * t - t;
    start = end;
  }
  return term;
}

bool has_ties(std::span<const double> values) {
  const std::vector<double> sorted = sorted_copy(values);
  // Equal values sit next to each other once sorted, so any pair of equal neighbours means a tie.
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// This sorts the caller's vector in place. A run's average rank is added once for each marked
// member, so tied marked values share the averaged rank.
MarkedRankSum marked_rank_sum(std::vector<std::pair<double, bool>>& values) {
  std::sort(values.begin(), values.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  MarkedRankSum sum;
  for (std::size_t start = 0; start < values.size();) {
    std::size_t end = start + 1;
    std::size_t marked = values[start].second ? 1 : 0;
    for (; end < values.size() && values[end].first == values[start].first; ++end)
      marked += values[end].second ? 1 : 0;
    const double t = static_cast<double>(end - start);
    sum.marked += 0.5 * static_cast<double>(start + 1 + end) * static_cast<double>(marked);
    sum.tie_term += t * t * t - t;
    start = end;
  }
  return sum;
}

}  // namespace kalvora::stats
