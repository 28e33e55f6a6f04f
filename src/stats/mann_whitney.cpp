#include "stats/mann_whitney.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "stats/normal.h"
#include "stats/ranks.h"

namespace kalvora::stats {

namespace {

constexpr std::size_t exact_limit = 8;

// f(i, j, k) = f(i-1, j, k-j) + f(i, j-1, k), row by row over i, keeping one row of j.
std::vector<std::vector<double>> counts_row(int m, int n) {
  std::vector<std::vector<double>> row(n + 1, std::vector<double>{1.0});  // i = 0: only U = 0
  for (int i = 1; i <= m; ++i) {
    std::vector<std::vector<double>> next(n + 1);
    next[0] = {1.0};
    for (int j = 1; j <= n; ++j) {
      std::vector<double> counts(static_cast<std::size_t>(i * j + 1), 0.0);
      const std::vector<double>& fewer_x = row[j];       // f(i-1, j, .), shifted by j
      const std::vector<double>& fewer_y = next[j - 1];  // f(i, j-1, .)
      for (std::size_t k = 0; k < fewer_x.size(); ++k) counts[k + j] += fewer_x[k];
      for (std::size_t k = 0; k < fewer_y.size(); ++k) counts[k] += fewer_y[k];
      next[j] = std::move(counts);
    }
    row = std::move(next);
  }
  return row;
}

// P(U >= u) from the exact distribution, summed from the short end as scipy does: by symmetry
// it equals P(U <= m*n - u).
double exact_sf(double u, int m, int n) {
  const std::vector<double> counts = mann_whitney_counts(m, n);
  const double total = std::accumulate(counts.begin(), counts.end(), 0.0);
  const auto last = static_cast<long>(m) * n - static_cast<long>(u);
  double cdf = 0.0;
  for (long k = 0; k <= last; ++k) cdf += counts[static_cast<std::size_t>(k)] / total;
  return cdf;
}

double asymptotic_sf(double u, double n1, double n2, double tie_term) {
  const double n = n1 + n2;
  const double s = std::sqrt(n1 * n2 / 12.0 * ((n + 1.0) - tie_term / (n * (n - 1.0))));
  // 0/0 and -0.5/0 behave as in numpy: NaN, and -inf giving a tail of 1.
  const double z = (u - n1 * n2 / 2.0 - 0.5) / s;
  return normal_sf(z);
}

}  // namespace

std::vector<double> mann_whitney_counts(int m, int n) {
  if (m < 0 || n < 0) return {};
  return counts_row(m, n)[static_cast<std::size_t>(n)];
}

TestResult mann_whitney_u(std::span<const double> x, std::span<const double> y,
                          PValueMethod method) {
  if (x.empty() || y.empty()) return {};
  std::vector<std::pair<double, bool>> pooled;
  pooled.reserve(x.size() + y.size());
  for (double v : x) pooled.emplace_back(v, true);
  for (double v : y) pooled.emplace_back(v, false);
  const MarkedRankSum ranks = marked_rank_sum(pooled);
  const double n1 = static_cast<double>(x.size());
  const double n2 = static_cast<double>(y.size());
  const double u1 = ranks.marked - n1 * (n1 + 1.0) / 2.0;
  const double u = std::max(u1, n1 * n2 - u1);
  if (method == PValueMethod::Auto)
    method = x.size() <= exact_limit && y.size() <= exact_limit && ranks.tie_term == 0
                 ? PValueMethod::Exact
                 : PValueMethod::Asymptotic;
  const double sf = method == PValueMethod::Exact
                        ? exact_sf(u, static_cast<int>(x.size()), static_cast<int>(y.size()))
                        : asymptotic_sf(u, n1, n2, ranks.tie_term);
  return {u1, std::clamp(2.0 * sf, 0.0, 1.0)};
}

}  // namespace kalvora::stats
