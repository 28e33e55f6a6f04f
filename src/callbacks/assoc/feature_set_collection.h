#pragma once
// Gathering the feature sets the analyses found into the feature-sets table (feature_sets.h):
// per source, the four significance classes of its differential table, the hundred largest
// contributors of its principal components, and each of its feature clusters.

#include <optional>
#include <string>
#include <vector>

#include "callbacks/assoc/feature_sets.h"
#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// The summaries the page's result stores name, each already confined to the output root by
// Project::stored_result; nothing for an analysis that has no result.
struct ResultSummaries {
  std::optional<std::string> differential;
  std::optional<std::string> decomposition;
  std::optional<std::string> clustering;
};

// Every set, modules in the order Differential, Decomposition, FeatureClustering, each on its
// own (a module without a summary adds nothing); within a module, its summary's rows in order:
// - Differential: per row, the table its "DiffPath" names, sets "S-U", "U" (the "U" features
//   then the "S-U" ones), "S-D" and "D" (likewise), each in table order, empty ones included;
// - Decomposition, rows of "Method" "PCA": the row labelled "Scaled" of "<BaseName>
//   _PCA_contribution.txt" beside the summary, its columns by decreasing value (missing values
//   last, equal values in column order), the first 100 as "TOP100"; nothing without that row;
// - FeatureClustering, rows of "Method" "Hierarchical clustering": the rows of "<BaseName>
//   _feature_clustering.txt" beside the summary grouped by "FeatureCluster", clusters in
//   increasing order, labelled "Cluster:(n)", features in table order.
// Each set carries the "MatrixStamp" and "InfoStamp" of the summary row it comes from.
// DataError naming the file for a table that is missing, lies outside the output root or lacks
// a column named above.
std::vector<FeatureSet> collect_feature_sets(const Project& project, const ResultSummaries& summaries);

// Writes collect_feature_sets() as "FeatureAssociation/feature_sets.txt", whole, under the
// folder's lock, and returns its path. The output root must exist.
std::string update_assoc_collect_results(const Project& project, const ResultSummaries& summaries);

}  // namespace kalvora::callbacks
