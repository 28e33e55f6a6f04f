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
  std::vector<std::size_t> order;
  average_ranks_into(values, ranks, order);
  return ranks;
}

void average_ranks_into(std::span<const double> values, std::vector<double>& ranks,
                        std::vector<std::size_t>& order) {
  const std::size_t n = values.size();
  order.resize(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
  ranks.resize(n);
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start + 1;
    while (end < n && values[order[end]] == values[order[start]]) ++end;
    // Positions start..end-1 hold equal values: 1-based ranks start+1..end, averaged.
    const double rank = 0.5 * static_cast<double>(start + 1 + end);
    for (std::size_t i = start; i < end; ++i) ranks[order[i]] = rank;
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
    term += t * t * t - t;
    start = end;
  }
  return term;
}

bool has_ties(std::span<const double> values) {
  const std::vector<double> sorted = sorted_copy(values);
  return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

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
