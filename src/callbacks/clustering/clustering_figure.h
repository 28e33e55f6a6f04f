#pragma once
// The clustering heatmap: the z-scored values of one source's clustered features (rows, in leaf
// order) over the run's ordered samples (columns), with a strip of group codes above and one
// of cluster numbers beside, drawn from the run's tables on disk.

#include <string>

#include "callbacks/project/project.h"
#include "chartora/chartora.h"

namespace kalvora::callbacks {

// Rows the heatmap sends at most, and cells (rows x samples): beyond them, neighbouring leaves of
// one cluster are averaged into one row, so the page receives a bounded figure whatever the
// number of features and samples.
inline constexpr std::size_t max_heatmap_rows = 2000;
inline constexpr std::size_t max_heatmap_cells = 400000;

// The rows a heatmap of `samples` columns sends at most (never fewer than 100).
std::size_t heatmap_row_limit(std::size_t samples);

// The heatmap, and how much of the clustering the preprocessed matrix no longer holds.
struct ClusteringHeatmap {
  chartora::Json figure;
  std::size_t features_gone = 0;
  std::size_t samples_gone = 0;
};

// The heatmap of `source` from the clustering summary at `summary_path`; the placeholder when
// the summary has no row for the source or the row's method is not hierarchical clustering.
// When features were averaged, the title says how many features the rows show.
// Group codes: the labels as whole numbers when every label is one (numbers cut toward zero),
// else each label's place, from 1, among the distinct labels of every clustered sample in
// ascending order.
// A preprocessed matrix that no longer holds some clustered samples or features (preprocessed
// again since the run) draws those it holds, in the run's order, their number counted; the
// placeholder when it holds no clustered sample or no clustered feature.
// DataError when the run's tables or the preprocessed matrix are missing.
ClusteringHeatmap update_feature_clustering_figure_1(const Project& project, const std::string& summary_path,
                                                     const std::string& source);

}  // namespace kalvora::callbacks
