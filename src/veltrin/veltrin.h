#pragma once
// Principal component analysis of an expression matrix: its five result tables and the two
// figures the dimensionality-reduction section draws from them.

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "table/table.h"

namespace kalvora::veltrin {

using Json = nlohmann::ordered_json;

// The largest number of components a result keeps.
inline constexpr std::size_t max_components = 10;

// The five tables of one analysis, each with its labels as first column (row index):
// - components: PC1..PCk by feature: the unit loadings;
// - score: one row per sample (labelled, and with the index name, as in the matrix) by
//   PC1..PCk: the samples' coordinates;
// - corr: one row per feature by PC1..PCk: Pearson correlation of the feature with each score
//   (missing for a constant feature);
// - variance: PC1..PCk by "ExplainedVariance", "ExplainedVarianceRatio",
//   "CumulativeVarianceRatio", the ratios taken of the total variance of the features kept;
// - contribution: rows PC1..PCk then "Scaled", by feature: 100 x loading squared, and in
//   "Scaled" the mean of the component rows weighted by their explained-variance ratios.
struct PcaTables {
  Table components, score, corr, variance, contribution;
  std::size_t features_left_out = 0;  // for a missing or non-finite value (text cells included)
};

// Principal components of a samples-by-features matrix, as scikit-learn's
// PCA(svd_solver="full").fit_transform gives them (features centred, not scaled; signs by its
// svd_flip rule, the scores deciding), k = min(10, samples - 1, features kept) components, fewer
// when the data have fewer directions of non-zero variance. Features with any missing or
// non-finite value are left out. DataError (without a file name: the caller knows it) when the
// matrix has fewer than 2 samples, when no feature is left, or when every feature left is
// constant.
PcaTables pca_tables(const Table& matrix);

// The same tables written to the five paths (each replaced whole, tab-separated with its
// labels), in the order components, score, corr, variance, contribution.
void calculate_pca_tables(const Table& matrix, const std::string& components_path, const std::string& score_path,
                          const std::string& corr_path, const std::string& variance_path,
                          const std::string& contribution_path);

// The PC1-PC2 scatter of a score table coloured by its column `group`: one trace per group,
// in order of first appearance, in the template's colour sequence; hovering names the sample.
// With the analysis' variance table the axis titles carry each component's share of the
// variance ("PC1 (41.3%)"), otherwise they read "PC1" and "PC2". With a single component the
// samples lie on PC1 alone. std::out_of_range when `group` or PC1 is not a column.
Json plot_pca_scores(const Table& table, int height, const std::string& group, const Table* variance = nullptr);

// Two panels side by side: the explained-variance ratio of each component as bars with the
// cumulative ratio as a line, and the 20 features of largest "Scaled" contribution as
// horizontal bars, the largest on top. std::out_of_range when a column or the "Scaled" row the
// figure needs is absent.
Json plot_pca_variance(const Table& variance, const Table& contribution, int height);

}  // namespace kalvora::veltrin
