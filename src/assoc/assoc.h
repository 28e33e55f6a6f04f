#pragma once
// Phenotype-feature association: for one phenotype and a set of samples, how strongly each
// feature of a matrix follows the phenotype (Spearman correlation) and how well it alone tells
// the phenotype's classes apart (a one-variable logistic regression scored by a ROC curve).
// Pure computation: tables in, result table out, one row per retained feature in the order of
// `features`; features run in parallel.
//
// Both analyses take the same arguments:
// - data_df: samples by features (row labels are sample IDs), missing values NaN;
// - samples: the sample IDs to use, in order, each a row of data_df and of numeric_info_df;
// - features: the features to test, each a column of data_df (a name may repeat);
// - numeric_info_df: samples by phenotypes, numbers, missing values NaN;
// - phenotype: a column of numeric_info_df, repeated verbatim in the "Phenotype" column.
// A feature uses the samples where both its value and the phenotype's are present (its
// complete pairs). Throws std::out_of_range naming the label when a sample, feature or
// phenotype is absent from its table, before any feature is computed.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace kalvora::assoc {

// Columns "Feature", "Phenotype", "Correlation", "P-value". A feature with fewer than 5 complete
// pairs gets no row; one whose paired values, or the phenotype's, are all equal gets the whole
// numbers 0 and 1; any other gets scipy.stats.spearmanr of its values against the phenotype's
// (average ranks, two-sided p-value from the t distribution; |r| = 1 gives p = 0).
Table phenotype_feature_correlation(const Table& data_df, const std::vector<std::string>& samples,
                                    const std::vector<std::string>& features, const Table& numeric_info_df,
                                    const std::string& phenotype);

// Whether the phenotype's name carries the numerical type tag: "(Numerical)" anywhere, case as
// written.
bool is_numerical_phenotype(std::string_view phenotype);

// The complete pairs a feature needs for a ROC curve.
inline constexpr std::size_t roc_min_pairs = 10;

// Columns "Feature", "Phenotype", "AUC", "FPR", "TPR", "Thresholds". No row at all for a
// numerical phenotype (nothing is read then). Per feature with at least 10 complete pairs, the
// phenotype values being its class labels: the pairs are split as scikit-learn's
// train_test_split(random_state=42) splits them (the first ceil(n/4) of numpy's legacy
// permutation are the test part); LogisticRegression()'s model is fitted on the training part
// (see stats/logistic.h) and scores the test part with the probability of the second training
// class; the ROC curve and its area come from those scores (see stats/roc.h). FPR, TPR and
// Thresholds hold the curve's points as Python prints floats, joined by ",". A feature gets no
// row, as scikit-learn refuses it, when a value is infinite, a label is not a whole number, the
// training part holds one class only, or the test part's classes are not exactly {0, 1} or
// {-1, 1} (the positive class being 1).
Table phenotype_feature_logistic(const Table& data_df, const std::vector<std::string>& samples,
                                 const std::vector<std::string>& features, const Table& numeric_info_df,
                                 const std::string& phenotype);

}  // namespace kalvora::assoc
