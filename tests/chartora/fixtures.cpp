/*
 * Builds the tables the figure tests share: labels made from a prefix and an index, a table put
 * together one float column at a time, and a seeded sample-by-feature matrix with missing values
 * and far-out values on both sides. The generator draws every feature level and every sample shift
 * before any cell. Each cell then draws a fixed sequence of random numbers, so the matrix depends
 * only on the seed and the two sizes.
 */
#include "fixtures.h"

#include <limits>
#include <random>

namespace kalvora::chartora::testing {

std::vector<std::string> numbered_labels(const std::string& prefix, std::size_t n) {
  std::vector<std::string> out;
  // Copying the prefix before appending leaves the argument untouched: "S" with n = 3 gives "S0",
  // "S1", "S2", and n = 0 gives an empty list.
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::string(prefix).append(std::to_string(i)));
  return out;
}

Table float_table(std::vector<std::string> index, const std::vector<std::string>& columns,
                  const std::vector<std::vector<double>>& values_by_column) {
  Table table;
  table.index = std::move(index);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // values_by_column is indexed by column position, so it needs at least as many entries as
    // columns.
    table.add_column(columns[c], Column::of_floats(values_by_column[c]));
  }
  return table;
}

Table expression_with_outliers(std::size_t samples, std::size_t features, unsigned seed) {
  std::mt19937 rng(seed);
  // Each feature's level is drawn once from mean 20 and sd 2, and each sample's shift once from sd
  // 0.3. Per-cell noise uses sd 0.5.
  std::normal_distribution<double> level(20, 2), shift(0, 0.3), noise(0, 0.5);
  std::uniform_real_distribution<double> unit(0, 1), far(4, 10);
  std::vector<double> levels(features), shifts(samples);
  for (double& l : levels) l = level(rng);
  for (double& s : shifts) s = shift(rng);
  std::vector<double> row_major;
  row_major.reserve(samples * features);
  for (std::size_t s = 0; s < samples; ++s) {
    for (std::size_t f = 0; f < features; ++f) {
      // The draw picks the cell's fate: below 0.03 it is missing (3%), from 0.03 to 0.04 it drops
      // by 4 to 10, and from 0.04 to 0.05 it rises by 4 to 10.
      const double draw = unit(rng);
      // Noise is drawn even for cells that then become missing, which keeps later cells on the
      // same random sequence.
      double v = levels[f] + shifts[s] + noise(rng);
      if (draw < 0.03) v = std::numeric_limits<double>::quiet_NaN();
      else if (draw < 0.04) v -= far(rng);
      else if (draw < 0.05) v += far(rng);
      row_major.push_back(v);
    }
  }
  // Values were pushed sample by sample, so samples become the row labels "S…" and features the
  // columns "F…".
  return Table::from_matrix(numbered_labels("S", samples), numbered_labels("F", features), row_major);
}

}  // namespace kalvora::chartora::testing
