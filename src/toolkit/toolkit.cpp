/*
 * Turns a phenotype table into numbers and measures it. Text columns become category codes, the
 * coded table feeds a pairwise-complete Spearman correlation matrix, and calc_cv_values gives
 * per-feature coefficients of variation of values raised as powers of two.
 */
#include "toolkit/toolkit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

#include "stats/pearson.h"
#include "stats/ranks.h"

namespace kalvora::toolkit {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// 0..k-1 over the distinct present values in sorted text order; int when nothing is missing.
Column coded(const Column& column) {
  // Example: "b", "a", missing, "b" gives codes a = 0 and b = 1, so the column becomes 1, 0, NaN,
  // 1 as floats. Without the missing cell it would be int64.
  std::map<std::string, int> codes;
  for (std::size_t r = 0; r < column.size(); ++r)
    if (!column.missing(r)) codes.emplace(column.text(r), 0);
  int next = 0;
  for (auto& [text, code] : codes) code = next++;
  bool any_missing = false;
  std::vector<double> values(column.size());
  for (std::size_t r = 0; r < column.size(); ++r) {
    any_missing = any_missing || column.missing(r);
    values[r] = column.missing(r) ? kNaN : codes.at(column.text(r));
  }
  if (any_missing) return Column::of_floats(std::move(values));
  std::vector<std::int64_t> ints(values.begin(), values.end());
  return Column::of_ints(std::move(ints));
}

double spearman_complete(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> x, y;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) || std::isnan(b[i])) continue;
    x.push_back(a[i]);
    y.push_back(b[i]);
  }
  // Fewer than three rows with both values present give NaN. Ties get average ranks before the
  // ranks are correlated with Pearson's formula.
  if (x.size() < 3) return kNaN;
  return stats::pearson(stats::average_ranks(x), stats::average_ranks(y));
}

}  // namespace

Table build_numeric_info_df(const Table& info) {
  Table out;
  out.index_name = info.index_name;
  out.index = info.index;
  for (std::size_t k = 0; k < info.n_cols(); ++k)
    out.add_column(info.columns[k], info.data[k].numeric() ? info.data[k] : coded(info.data[k]));
  return out;
}

Table calc_profile_corr(const Table& info) {
  const Table numeric = build_numeric_info_df(info);
  const std::size_t n = numeric.n_cols();
  std::vector<std::vector<double>> values;
  for (const auto& column : numeric.data) values.push_back(column.numbers());
  std::vector<double> matrix(n * n, kNaN);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i; j < n; ++j) matrix[i * n + j] = matrix[j * n + i] = spearman_complete(values[i], values[j]);
  return Table::from_matrix(numeric.columns, numeric.columns, matrix);
}

std::vector<double> calc_cv_values(const Table& matrix, const std::vector<std::string>& columns) {
  const Table selected = matrix.select_rows(columns);
  std::vector<double> cvs;
  cvs.reserve(selected.n_cols());
  for (const auto& feature : selected.data) {
    std::vector<double> linear;
    for (double x : feature.numbers())
      if (!std::isnan(x)) linear.push_back(std::exp2(x));
    if (linear.size() < 2) {
      cvs.push_back(kNaN);
      continue;
    }
    const double n = static_cast<double>(linear.size());
    const double mean = std::accumulate(linear.begin(), linear.end(), 0.0) / n;
    double ss = 0;
    for (double v : linear) ss += (v - mean) * (v - mean);
    cvs.push_back(std::sqrt(ss / (n - 1)) / mean * 100.0);
  }
  return cvs;
}

}  // namespace kalvora::toolkit
