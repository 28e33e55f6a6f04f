/*
 * Builds the phenotype groups of the sample-information table and ranks the members of one group
 * by how alike their value rows are. phenotype_groups sorts sample names into buckets by the text
 * of their phenotype cell, using an ordered map. sort_in_group computes each row's rank vector
 * once, then takes each member's median correlation with the others in parallel and sorts by that
 * median.
 */
#include "callbacks/clustering/sample_order.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

#include <tbb/parallel_for.h>

#include "errors/stop.h"
#include "stats/spearman.h"
#include "stats/summary.h"

namespace kalvora::callbacks {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::vector<PhenotypeGroup> phenotype_groups(const Table& info, const std::string& phenotype) {
  const auto col = info.find_column(phenotype);
  if (!col) throw std::out_of_range("phenotype '" + phenotype + "' is not a column");
  const Column& values = info.data[*col];
  std::map<std::string, std::vector<std::string>> groups;  // ascending text order
  for (std::size_t row = 0; row < info.n_rows(); ++row) {
    if (values.missing(row)) continue;
    const std::string text = values.text(row);
    // A cell whose text is "NA" counts as missing, so no group is ever named "NA".
    if (text == "NA") continue;
    groups[text].push_back(info.index[row]);
  }
  std::vector<PhenotypeGroup> out;
  for (auto& [text, samples] : groups) out.push_back({text, std::move(samples)});
  return out;
}

std::vector<RankedMember> sort_in_group(const std::vector<std::string>& samples,
                                        const std::vector<std::vector<double>>& rows) {
  const std::size_t n = samples.size();
  std::vector<std::vector<double>> ranks(n);
  // The rank vectors are computed once per sample, so the n·(n−1) pairwise correlations reuse
  // them; each parallel task writes only its own slot.
  tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) { ranks[i] = stats::unit_ranks(rows[i]); });
  std::vector<RankedMember> members(n);
  tbb::parallel_for(std::size_t{0}, n, [&](std::size_t i) {
    throw_if_stopped();
    std::vector<double> coefficients;
    for (std::size_t j = 0; j < n; ++j)
      if (j != i) coefficients.push_back(stats::unit_ranks_correlation(ranks[i], ranks[j]));
    const bool any_missing = std::any_of(coefficients.begin(), coefficients.end(), [](double c) { return std::isnan(c); });
    members[i] = {samples[i], any_missing ? nan : stats::median_in_place(coefficients)};
  });
  std::stable_sort(members.begin(), members.end(), [](const RankedMember& a, const RankedMember& b) {
    // NaN sorts after every number, and two NaNs compare equal, which keeps the comparison a
    // strict weak order; medians 0.4, NaN, 0.9 end as 0.9, 0.4, NaN.
    if (std::isnan(b.median_corr)) return !std::isnan(a.median_corr);
    return a.median_corr > b.median_corr;
  });
  return members;
}

}  // namespace kalvora::callbacks
