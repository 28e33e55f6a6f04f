#include "enrich/over_representation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>

#include <boost/math/distributions/binomial.hpp>
#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "stats/boost_policy.h"
#include "stats/fdr.h"

namespace kalvora::enrich {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct TermResult {
  std::size_t set;  // index into the library
  std::vector<std::string_view> hits;
  std::size_t term_size = 0;  // the term's genes inside the universe
  double p = nan;
  double odds = nan;
};

// P(X >= x) for X hypergeometric: `m` marked genes among `background`, `k` drawn.
//
// Boost's exact hypergeometric density costs about 0.4 ms at 20,000 genes (a product over the
// primes below it), too slow for thousands of terms. The density at x is instead the ratio of
// binomial densities B(x; m, q) B(k - x; N - m, q) / B(k; N, q), equal for every q in (0, 1) as
// the powers of q cancel; with q = k / N each factor is computed by Boost to a few ulps. The
// tail then follows by the ratio of consecutive densities, summed until the terms vanish.
double upper_tail(std::size_t x, std::size_t m, std::size_t k, std::int64_t background) {
  if (background < 0 || std::uint64_t(background) < m || std::uint64_t(background) < k) return nan;
  const double N = double(background);
  // Below the support's lower end (and so whenever k = N or m = N) every draw reaches x.
  const std::uint64_t lowest = m + k > std::uint64_t(background) ? m + k - std::uint64_t(background) : 0;
  if (x == 0 || x - 1 < lowest) return 1.0;
  const double q = double(k) / N;
  using Binomial = boost::math::binomial_distribution<double, stats::DoublePolicy>;
  double density = boost::math::pdf(Binomial(double(m), q), double(x)) *
                   boost::math::pdf(Binomial(N - double(m), q), double(k - x)) /
                   boost::math::pdf(Binomial(N, q), double(k));
  double tail = 0;
  for (std::size_t i = x; i <= std::min(m, k) && density > 0; ++i) {
    tail += density;
    if (density < tail * std::numeric_limits<double>::epsilon()) break;
    density *= double(m - i) * double(k - i) / (double(i + 1) * (N - double(m) - double(k) + double(i + 1)));
  }
  return std::min(tail, 1.0);
}

// x(N - m - k + x) / ((m - x)(k - x)): IEEE division gives infinity for an empty off-diagonal
// and NaN when both products are zero, as scipy's fisher_exact does. NaN too when the counts
// cannot form a table (a background too small for the term and the list).
double odds_ratio(std::size_t x, std::size_t m, std::size_t k, std::int64_t background) {
  const double a = double(x), b = double(k) - a, c = double(m) - a, d = double(background) - double(m) - b;
  if (d < 0) return nan;
  return (a * d) / (b * c);
}

Table result_table(const std::vector<TermResult>& results, const GeneSetLibrary& library) {
  std::vector<double> p(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) p[i] = results[i].p;
  const std::vector<double> adjusted = stats::benjamini_hochberg(p);

  std::vector<std::optional<std::string>> gene_set, term, overlap, genes;
  std::vector<double> odds;
  Table table;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const TermResult& r = results[i];
    const GeneSet& set = library.sets[r.set];
    table.index.push_back(std::to_string(i));
    gene_set.emplace_back(library.name);
    term.emplace_back(set.term);
    overlap.emplace_back(fmt::format("{}/{}", r.hits.size(), r.term_size));
    genes.emplace_back(fmt::format("{}", fmt::join(r.hits, ";")));
    odds.push_back(r.odds);
  }
  table.add_column("Gene_set", Column::of_texts(std::move(gene_set)));
  table.add_column(term_column, Column::of_texts(std::move(term)));
  table.add_column("Overlap", Column::of_texts(std::move(overlap)));
  table.add_column("P-value", Column::of_floats(std::move(p)));
  table.add_column(adjusted_p_column, Column::of_floats(adjusted));
  table.add_column("Odds Ratio", Column::of_floats(std::move(odds)));
  table.add_column("Genes", Column::of_texts(std::move(genes)));
  return table;
}

}  // namespace

Table over_representation(const std::vector<std::string>& genes, const std::vector<std::string>& universe,
                          const GeneSetLibrary& library) {
  // Every gene of the universe, and whether the list holds it.
  std::unordered_map<std::string_view, bool> in_list;
  for (const std::string& g : universe)
    if (!g.empty()) in_list.emplace(g, false);
  std::size_t k = 0;
  for (const std::string& g : genes) {
    const auto it = in_list.find(g);
    if (it != in_list.end() && !it->second) {
      it->second = true;
      ++k;
    }
  }
  const auto background = static_cast<std::int64_t>(in_list.size());

  std::vector<TermResult> per_set(library.sets.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, library.sets.size(), 64),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t s = range.begin(); s < range.end(); ++s) {
                        TermResult& r = per_set[s];
                        r.set = s;
                        std::size_t m = 0;
                        // The term's genes are sorted, so the hits come out sorted too.
                        for (const std::string& g : library.sets[s].genes) {
                          const auto it = in_list.find(g);
                          if (it == in_list.end()) continue;
                          ++m;
                          if (it->second) r.hits.push_back(g);
                        }
                        r.term_size = m;
                        if (r.hits.empty()) continue;
                        r.p = upper_tail(r.hits.size(), m, k, background);
                        r.odds = odds_ratio(r.hits.size(), m, k, background);
                      }
                    });

  std::vector<TermResult> reported;
  for (TermResult& r : per_set)
    if (!r.hits.empty()) reported.push_back(std::move(r));
  std::sort(reported.begin(), reported.end(), [&](const TermResult& a, const TermResult& b) {
    if (std::isnan(a.p) != std::isnan(b.p)) return std::isnan(b.p);
    if (a.p != b.p && !std::isnan(a.p)) return a.p < b.p;
    return library.sets[a.set].term < library.sets[b.set].term;
  });
  return result_table(reported, library);
}

}  // namespace kalvora::enrich
