/*
 * Ranks the non-NaN p-values in ascending order and scales each by the count over its rank.
 */
#include "stats/fdr.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kalvora::stats {

std::vector<double> benjamini_hochberg(std::span<const double> p_values) {
  std::vector<double> adjusted(p_values.size(), std::nan(""));
  std::vector<std::size_t> order;
  order.reserve(p_values.size());
  for (std::size_t i = 0; i < p_values.size(); ++i)
    if (!std::isnan(p_values[i])) order.push_back(i);
  // stable_sort keeps tied p-values in their input order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return p_values[a] < p_values[b]; });
  const double m = static_cast<double>(order.size());
  // Walk from the largest p-value down, carrying the running minimum of p * m / rank.
  double running = 1.0;
  for (std::size_t k = order.size(); k-- > 0;) {
    // For p = 0.01, 0.04, 0.03 (m = 3), the sorted scaled values are 0.03, 0.045 and 0.04, and the
    // running minimum from the top gives 0.03, 0.04 and 0.04.
    const double scaled = p_values[order[k]] * m / static_cast<double>(k + 1);
    running = std::min(running, scaled);
    adjusted[order[k]] = running;
  }
  return adjusted;
}

}  // namespace kalvora::stats
