#pragma once
// The two figures of the dimensionality-reduction section, drawn from the tables a run left
// beside its summary: the PCA scores with the samples labelled by a phenotype, and the
// explained variance with the features that contribute most.

#include <optional>
#include <string>
#include <vector>

#include "callbacks/project/project.h"
#include "chartora/chartora.h"

namespace kalvora::callbacks {

// The sources a decomposition summary lists, in row order (repeats kept).
std::vector<std::string> summary_sources(const Table& summary);

// The phenotypes the score figure offers: the sample-information table's columns but "Pairs"
// and those whose name holds "(Numerical".
std::vector<std::string> label_phenotypes(const Table& info);

// `summary_path` is a decomposition summary the project has confined to its output root; the
// tables are BaseName + suffix in its folder (confined as well). Both figures are the
// placeholder of `height` when the summary has no row for `source` or the row's method is not
// "PCA". DataError when a table the row names is missing.
//
// Scores: each sample labelled by its value of `phenotype` as text ("2", "2.0"; "NA" when the
// value is missing or the sample is not in the sample-information table), in a column named
// by the phenotype without its "(Categorical)" tag. The placeholder when `phenotype` is blank,
// "NA" or not a column of the sample-information table.
chartora::Json update_decomposition_figure1(const Project& project, const std::string& source,
                                            const std::optional<std::string>& phenotype,
                                            const std::string& summary_path, int height);
// Variance and contributions.
chartora::Json update_decomposition_figure2(const Project& project, const std::string& source,
                                            const std::string& summary_path, int height);

// The score table with the phenotype's labels added as its last column (or replacing a column
// of that name); the name of that column.
struct LabelledScores {
  Table table;
  std::string group;
};
LabelledScores labelled_scores(const Table& scores, const Table& info, const std::string& phenotype);

}  // namespace kalvora::callbacks
