#include <algorithm>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "assoc/assoc.h"
#include "assoc/chosen_values.h"
#include "errors/stop.h"
#include "stats/ranks.h"
#include "stats/spearman.h"

namespace kalvora::assoc {

namespace {

constexpr std::size_t min_pairs = 5;

// Buffers reused across the features of one worker.
struct Scratch {
  std::vector<double> x, y, x_ranks, y_ranks, rank_at;
  std::vector<char> kept;
  std::vector<std::pair<double, std::size_t>> sorted;
};

// The phenotype ranked once: its present values' positions in increasing order of value. A
// feature missing some samples ranks the rest by walking this order, without a sort.
struct PhenotypeOrder {
  const std::vector<double>& values;
  std::vector<double> ranks;            // of every present value
  std::vector<std::size_t> by_value;    // positions, by increasing value

  explicit PhenotypeOrder(const std::vector<double>& present) : values(present) {
    std::vector<std::pair<double, std::size_t>> sorted;
    stats::average_ranks_into(values, ranks, sorted);
    for (const auto& [value, position] : sorted) by_value.push_back(position);
  }

  // Average ranks among the kept positions, in position order, into s.y_ranks.
  void kept_ranks(Scratch& s) const {
    s.rank_at.resize(values.size());
    std::size_t rank = 0;  // kept values ranked so far
    for (std::size_t i = 0; i < by_value.size();) {
      // One run of equal values; its kept members share the average of their ranks.
      std::size_t end = i, in_run = 0;
      for (; end < by_value.size() && values[by_value[end]] == values[by_value[i]]; ++end) in_run += s.kept[by_value[end]];
      const double average = static_cast<double>(rank) + 0.5 * static_cast<double>(in_run + 1);
      for (std::size_t j = i; j < end; ++j) s.rank_at[by_value[j]] = average;
      rank += in_run;
      i = end;
    }
    s.y_ranks.clear();
    for (std::size_t p = 0; p < values.size(); ++p)
      if (s.kept[p]) s.y_ranks.push_back(s.rank_at[p]);
  }
};

bool all_equal(const std::vector<double>& values) {
  return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

// The row of one feature: nothing when skipped, whole numbers for a constant side.
std::optional<std::pair<Cell, Cell>> feature_row(const ChosenValues& values, std::size_t f,
                                                 const PhenotypeOrder& phenotype, Scratch& s) {
  const bool every_pair = values.pairs(f, s.x, s.y, &s.kept);
  if (s.x.size() < min_pairs) return std::nullopt;
  if (all_equal(s.x) || all_equal(s.y)) return std::pair<Cell, Cell>{std::int64_t{0}, std::int64_t{1}};
  stats::average_ranks_into(s.x, s.x_ranks, s.sorted);
  if (!every_pair) phenotype.kept_ranks(s);
  const stats::TestResult r = stats::spearman_of_ranks(s.x_ranks, every_pair ? phenotype.ranks : s.y_ranks);
  return std::pair<Cell, Cell>{r.statistic, r.p_value};
}

}  // namespace

Table phenotype_feature_correlation(const Table& data_df, const std::vector<std::string>& samples,
                                    const std::vector<std::string>& features, const Table& numeric_info_df,
                                    const std::string& phenotype) {
  const ChosenValues values(data_df, samples, features, numeric_info_df, phenotype);
  const PhenotypeOrder phenotype_order(values.present_phenotype());
  std::vector<std::optional<std::pair<Cell, Cell>>> rows(values.n_features());
  tbb::enumerable_thread_specific<Scratch> scratches;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.n_features(), 64),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      throw_if_stopped();
                      Scratch& scratch = scratches.local();
                      for (std::size_t f = range.begin(); f != range.end(); ++f)
                        rows[f] = feature_row(values, f, phenotype_order, scratch);
                    });

  std::vector<std::optional<std::string>> names, phenotypes;
  std::vector<Cell> correlation, p_value;
  for (std::size_t f = 0; f < rows.size(); ++f) {
    if (!rows[f]) continue;
    names.push_back(features[f]);
    phenotypes.push_back(phenotype);
    correlation.push_back(rows[f]->first);
    p_value.push_back(rows[f]->second);
  }
  Table table = numbered_rows(names.size());
  table.add_column("Feature", Column::of_texts(std::move(names)));
  table.add_column("Phenotype", Column::of_texts(std::move(phenotypes)));
  // Whole numbers only where every row is a constant one, as a table of mixed rows would hold them.
  table.add_column("Correlation", Column::of_cells(correlation));
  table.add_column("P-value", Column::of_cells(p_value));
  return table;
}

}  // namespace kalvora::assoc
