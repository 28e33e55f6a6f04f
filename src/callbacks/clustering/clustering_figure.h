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

// The heatmap, how much of the clustering the preprocessed matrix no longer holds, and whether
// the values drawn are of a matrix other than the one clustered.
struct ClusteringHeatmap {
  chartora::Json figure;
  std::size_t features_gone = 0;
  std::size_t samples_gone = 0;
  bool out_of_date = false;
};

// The heatmap of `source` from the clustering summary at `summary_path`; the placeholder when
// the summary has no row for the source or the row's method is not hierarchical clustering.
// When features were averaged, the title says how many features the rows show.
// Group codes: the labels as whole numbers when every label is one (numbers cut toward zero),
// else each label's place, from 1, among the distinct labels of every clustered sample in
// ascending order.
// The run keeps no values: the heatmap draws those of the preprocessed matrix as it is now.
// When that is not the matrix the run clustered (the summary records another stamp for it, or
// it lacks clustered samples or features), the result is out of date: the title says the
// values are the matrix's now in the order of an earlier clustering, and lines under it name
// the source and count the clustered features and samples the matrix no longer holds and the
// features left out; those it holds are drawn in the run's order. A feature whose scores over
// the drawn samples are not all finite (a value missing, or the same value in every sample) is
// left out, as the run leaves it out. With no feature left to draw: the placeholder, saying
// why when the result is out of date.
// DataError when the run's tables or the preprocessed matrix are missing.
ClusteringHeatmap update_feature_clustering_figure_1(const Project& project, const std::string& summary_path,
                                                     const std::string& source);

}  // namespace kalvora::callbacks
