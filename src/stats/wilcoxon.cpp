/*
 * Two-sided signed-rank test. nonzero_differences drops the zero differences, and marked_rank_sum
 * ranks the absolute values once, summing the ranks of the positive differences as R+ and giving
 * the tie term. The p-value then comes from exact_p, the tails of signed_rank_pmf, or from
 * asymptotic_p, the normal approximation with the tie-corrected variance. Under Auto, the count of
 * remaining differences and the tie term decide which is used.
 */
#include "stats/wilcoxon.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "stats/normal.h"
#include "stats/ranks.h"

namespace kalvora::stats {

namespace {

// Auto uses the exact distribution only up to this many non-zero differences.
constexpr std::size_t exact_limit = 50;

std::vector<double> nonzero_differences(std::span<const double> x, std::span<const double> y) {
  if (x.size() != y.size())
    throw std::invalid_argument("signed-rank test: the two samples differ in length");
  std::vector<double> d;
  d.reserve(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    if (x[i] - y[i] != 0.0) d.push_back(x[i] - y[i]);
  return d;
}

double exact_p(double r_plus, std::size_t count) {
  const std::vector<double> pmf = signed_rank_pmf(static_cast<int>(count));
  // Under Auto the exact path runs only without ties, where R+ is a whole number.
  const auto r = static_cast<std::size_t>(r_plus);
  // For n = 3 the pmf has 7 entries and its centre is 3, so R+ = 3 gives p = 1.
  if (r == (pmf.size() - 1) / 2) return 1.0;  // the centre of a symmetric distribution
  const double p_less = std::accumulate(pmf.begin(), pmf.begin() + r + 1, 0.0);
  // Both tails include pmf[r], so their sum exceeds 1 by that mass. The clamp keeps twice the
  // smaller tail within 1.
  const double p_greater = std::accumulate(pmf.begin() + r, pmf.end(), 0.0);
  return std::clamp(2.0 * std::min(p_less, p_greater), 0.0, 1.0);
}

double asymptotic_p(double t, std::size_t count, double tie_term) {
  const double n = static_cast<double>(count);
  const double mean = n * (n + 1.0) * 0.25;
  // Each tie group of size k takes k(k^2 - 1)/2 off 24 times the variance.
  const double var24 = n * (n + 1.0) * (2.0 * n + 1.0) - 0.5 * tie_term;
  const double z = (t - mean) / std::sqrt(var24 / 24.0);
  return 2.0 * normal_sf(std::fabs(z));
}

}  // namespace

// Each new rank k either stays out of R+ or adds k. So half the old mass stays in place and half
// is shifted up by k, the gap between the new and old sizes.
std::vector<double> signed_rank_pmf(int n) {
  // Adding rank k moves half of the mass up by k; the same halving scipy uses.
  std::vector<double> pmf{1.0};
  for (int k = 1; k <= n; ++k) {
    std::vector<double> next(static_cast<std::size_t>(k * (k + 1) / 2 + 1), 0.0);
    const std::size_t m = pmf.size();
    for (std::size_t i = 0; i < m; ++i) next[i] = pmf[i] * 0.5;
    // For n = 2: {1} becomes {0.5, 0.5}, then {0.25, 0.25, 0.25, 0.25}, one quarter for each R+ of
    // 0 through 3.
    for (std::size_t i = 0; i < m; ++i) next[next.size() - m + i] += pmf[i] * 0.5;
    pmf = std::move(next);
  }
  return pmf;
}

TestResult wilcoxon_signed_rank(std::span<const double> x, std::span<const double> y,
                                PValueMethod method) {
  const std::vector<double> d = nonzero_differences(x, y);
  if (d.empty()) return {};
  std::vector<std::pair<double, bool>> magnitudes;
  magnitudes.reserve(d.size());
  // The mark is true for a positive difference, so the marked rank sum is R+.
  for (double v : d) magnitudes.emplace_back(std::fabs(v), v > 0);
  const MarkedRankSum ranks = marked_rank_sum(magnitudes);
  const double n = static_cast<double>(d.size());
  // Ranks are multiples of 1/2, so both sums are exact and R- is the rest of n(n+1)/2.
  const double r_plus = ranks.marked;
  const double r_minus = n * (n + 1.0) / 2.0 - r_plus;
  const double t = std::min(r_plus, r_minus);
  // Auto picks the exact distribution only for at most exact_limit differences with a tie term of
  // 0.
  if (method == PValueMethod::Auto)
    method = d.size() <= exact_limit && ranks.tie_term == 0 ? PValueMethod::Exact
                                                             : PValueMethod::Asymptotic;
  const double p = method == PValueMethod::Exact ? exact_p(r_plus, d.size())
                                                 : asymptotic_p(t, d.size(), ranks.tie_term);
  return {t, p};
}

}  // namespace kalvora::stats
