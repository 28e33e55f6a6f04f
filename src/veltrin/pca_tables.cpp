/*
 * Runs PCA on a samples-by-features table and lays the result out as five tables. usable_features
 * keeps only features with all finite values. pca_tables passes those to
 * stats::principal_components and turns its loadings, scores, score correlations and variances
 * into tables labelled PC1..PCk. calculate_pca_tables builds every table before writing any file.
 */
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "errors/errors.h"
#include "stats/pca.h"
#include "table/write_table.h"
#include "veltrin/veltrin.h"

namespace kalvora::veltrin {

namespace {

// The features PCA can use, read in place where the column already holds doubles.
struct UsableFeatures {
  // Each pointer aims either into the matrix's own float storage or into converted. A result is
  // therefore only usable while both the matrix and this struct's converted vectors live.
  std::vector<const double*> values;  // one pointer per feature kept, n values each
  std::vector<std::string> names;
  std::vector<std::vector<double>> converted;  // storage for columns that were not float
};

bool all_finite(const double* values, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}

UsableFeatures usable_features(const Table& matrix) {
  const std::size_t n = matrix.n_rows(), p = matrix.n_cols();
  UsableFeatures out;
  out.converted.resize(p);
  std::vector<const double*> candidate(p);
  std::vector<char> keep(p);
  // Each task writes only its own indices of converted, candidate and keep, all sized before the
  // loop, so features are checked in parallel without locking, with a grain size of 256.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, p, 256), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t f = r.begin(); f != r.end(); ++f) {
      const Column& column = matrix.data[f];
      if (column.type != ColumnType::Float) out.converted[f] = column.numbers();  // text reads as NaN
      // A non-float column is read through its converted copy, so a single text or missing cell
      // drops the whole feature.
      candidate[f] = column.type == ColumnType::Float ? column.floats.data() : out.converted[f].data();
      keep[f] = all_finite(candidate[f], n);
    }
  });
  for (std::size_t f = 0; f < p; ++f) {
    if (!keep[f]) continue;
    out.values.push_back(candidate[f]);
    out.names.push_back(matrix.columns[f]);
  }
  return out;
}

std::vector<std::string> component_names(Eigen::Index k) {
  std::vector<std::string> names;
  for (Eigen::Index i = 1; i <= k; ++i) names.push_back(fmt::format("PC{}", i));
  return names;
}

// Column c of the table is column c of `values`.
Table table_of(const Eigen::MatrixXd& values, std::vector<std::string> index, const std::vector<std::string>& columns,
               std::optional<std::string> index_name = std::nullopt) {
  Table out;
  out.index_name = std::move(index_name);
  out.index = std::move(index);
  out.columns = columns;
  out.data.reserve(columns.size());
  for (Eigen::Index c = 0; c < values.cols(); ++c)
    out.data.push_back(Column::of_floats(std::vector<double>(values.col(c).data(), values.col(c).data() + values.rows())));
  return out;
}

Table variance_table(const stats::PrincipalComponents& pca, const std::vector<std::string>& components) {
  const Eigen::Index k = pca.explained_variance.size();
  Eigen::MatrixXd values(k, 3);
  values.col(0) = pca.explained_variance;
  // Example: variances 3 and 1 with a total variance of 5 give ratios 0.6 and 0.2, and cumulative
  // ratios 0.6 and 0.8. The total covers all kept features, so the cumulative ratio can end below
  // 1.
  values.col(1) = pca.explained_variance / pca.total_variance;
  double cumulative = 0;
  for (Eigen::Index i = 0; i < k; ++i) values(i, 2) = cumulative += values(i, 1);
  return table_of(values, components, {"ExplainedVariance", "ExplainedVarianceRatio", "CumulativeVarianceRatio"});
}

Table contribution_table(const stats::PrincipalComponents& pca, std::vector<std::string> components,
                         const std::vector<std::string>& features) {
  const Eigen::Index k = pca.loadings.rows();
  Eigen::MatrixXd values(k + 1, pca.loadings.cols());
  values.topRows(k) = 100 * pca.loadings.array().square();
  // Weights are renormalised over the kept components only, so they sum to 1. Example: weights
  // 0.75 and 0.25, with a feature's contributions of 36 (loading 0.6) and 4 (loading 0.2), give
  // Scaled = 28.
  const Eigen::VectorXd weights = pca.explained_variance / pca.explained_variance.sum();
  values.row(k) = weights.transpose() * values.topRows(k);
  components.push_back("Scaled");
  return table_of(values, std::move(components), features);
}

}  // namespace

PcaTables pca_tables(const Table& matrix) {
  if (matrix.n_rows() < 2)
    throw DataError(fmt::format("PCA needs at least 2 samples; the matrix has {}.", matrix.n_rows()));
  UsableFeatures features = usable_features(matrix);
  if (features.values.empty())
    throw DataError(fmt::format("PCA needs a feature without missing values; each of the {} features of the matrix "
                                "has a missing or non-finite value.",
                                matrix.n_cols()));
  const stats::PrincipalComponents pca =
      stats::principal_components(features.values, matrix.n_rows(), max_components);
  if (pca.explained_variance.size() == 0)
    throw DataError("PCA needs a feature that varies; every feature without missing values is constant.");

  const std::vector<std::string> components = component_names(pca.explained_variance.size());
  PcaTables out;
  out.features_left_out = matrix.n_cols() - features.values.size();
  out.components = table_of(pca.loadings, components, features.names);
  out.score = table_of(pca.scores, matrix.index, components, matrix.index_name);
  out.corr = table_of(stats::score_correlations(pca), features.names, components);
  out.variance = variance_table(pca, components);
  out.contribution = contribution_table(pca, components, features.names);
  return out;
}

void calculate_pca_tables(const Table& matrix, const std::string& components_path, const std::string& score_path,
                          const std::string& corr_path, const std::string& variance_path,
                          const std::string& contribution_path) {
  // All five tables are computed before the first write, so a DataError leaves every path
  // untouched.
  const PcaTables tables = pca_tables(matrix);
  write_table(tables.components, components_path);
  write_table(tables.score, score_path);
  write_table(tables.corr, corr_path);
  write_table(tables.variance, variance_path);
  write_table(tables.contribution, contribution_path);
}

}  // namespace kalvora::veltrin
