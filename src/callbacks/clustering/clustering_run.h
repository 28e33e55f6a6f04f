#pragma once
// The feature clustering run of the dashboard: for each chosen source, Ward's hierarchical
// clustering of the z-scored features of its preprocessed matrix over the samples of the
// phenotype's groups, and an order of those samples for the heatmap. Per source it writes
// "<matrix base name>_feature_clustering.txt" (row labels: the features in leaf order; columns
// "LeavesOriginIndex", "FeatureCluster") and "<matrix base name>_sample_clustering.txt"
// ("Sample", "Group"), then the summary ("Source", "Method", "BaseName", and the run's choices
// and inputs: "Phenotype", "ClusterNumber", "MatrixStamp", "InfoStamp"), all in the
// "FeatureClustering" folder.

#include <cstdint>
#include <string>
#include <vector>

#include "callbacks/project/project.h"

namespace kalvora::callbacks {

inline constexpr const char* clustering_method = "Hierarchical clustering";

// What the page asked for, read and checked by the page-value reader.
struct ClusteringRunRequest {
  std::vector<std::string> sources;  // keys of the project; none gives a header-only summary
  std::string phenotype;             // a column of the sample-information table
  std::int64_t cluster_number = 0;   // at least 1: the most flat clusters cut from the tree
  std::string cluster_number_typed = {};  // as the page sent it ("1e+20"), for messages; empty: cluster_number
};

// Groups are the phenotype's present values in ascending text order. Per source, the group
// samples found in its matrix are ordered group by group (sort_in_group inside each); features
// with a missing value in any sample of the matrix are dropped, each remaining feature is
// z-scored over the ordered samples, and features whose scores are not finite (constant over
// those samples) are left out and counted on stderr. Everything is computed first, then the
// run's tables and summary replace their namesakes in one replacement under the folder's lock
// (the tables of sources left out of this run stay, named by no summary). Returns the
// summary's path.
// InputError for an unknown source, a phenotype that is not a column or has no sample with a
// value, no group sample in a source's matrix, or a cluster number below 1 or above the number
// of features left to cluster in a source (checked before the tree is built); DataError for a
// missing matrix, fewer than 2 features left to cluster, or a matrix whose clustering would
// not fit in the memory limit (defaults::clustering_memory_bytes, which the message names with
// its option). The same request while it runs waits for it and answers its result
// (Project::shared_run).
std::string update_feature_clustering_inter(const Project& project, const ClusteringRunRequest& request);

}  // namespace kalvora::callbacks
