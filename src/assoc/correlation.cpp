#include <algorithm>
#include <optional>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "assoc/assoc.h"
#include "assoc/chosen_values.h"
#include "stats/ranks.h"
#include "stats/spearman.h"

namespace kalvora::assoc {

namespace {

constexpr std::size_t min_pairs = 5;

// Buffers reused across the features of one worker.
struct Scratch {
  std::vector<double> x, y, x_ranks, y_ranks;
  std::vector<std::size_t> order;
};

bool all_equal(const std::vector<double>& values) {
  return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

// The row of one feature: nothing when skipped, whole numbers for a constant side.
std::optional<std::pair<Cell, Cell>> feature_row(const ChosenValues& values, std::size_t f,
                                                 const std::vector<double>& phenotype_ranks, Scratch& s) {
  const bool every_pair = values.pairs(f, s.x, s.y);
  if (s.x.size() < min_pairs) return std::nullopt;
  if (all_equal(s.x) || all_equal(s.y)) return std::pair<Cell, Cell>{std::int64_t{0}, std::int64_t{1}};
  stats::average_ranks_into(s.x, s.x_ranks, s.order);
  // Most features pair with every sample: the phenotype's ranks are then those ranked once.
  if (!every_pair) stats::average_ranks_into(s.y, s.y_ranks, s.order);
  const stats::TestResult r = stats::spearman_of_ranks(s.x_ranks, every_pair ? phenotype_ranks : s.y_ranks);
  return std::pair<Cell, Cell>{r.statistic, r.p_value};
}

}  // namespace

Table phenotype_feature_correlation(const Table& data_df, const std::vector<std::string>& samples,
                                    const std::vector<std::string>& features, const Table& numeric_info_df,
                                    const std::string& phenotype) {
  const ChosenValues values(data_df, samples, features, numeric_info_df, phenotype);
  const std::vector<double> phenotype_ranks = stats::average_ranks(values.present_phenotype());
  std::vector<std::optional<std::pair<Cell, Cell>>> rows(values.n_features());
  tbb::enumerable_thread_specific<Scratch> scratches;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.n_features(), 64),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      Scratch& scratch = scratches.local();
                      for (std::size_t f = range.begin(); f != range.end(); ++f)
                        rows[f] = feature_row(values, f, phenotype_ranks, scratch);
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
