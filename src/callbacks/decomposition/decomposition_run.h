#pragma once
// The principal-components run of the dashboard: for each chosen source, the five PCA tables
// of its preprocessed matrix ("<matrix base name>_PCA_components.txt", "_PCA_score.txt",
// "_PCA_corr.txt", "_PCA_variance.txt", "_PCA_contribution.txt") and the summary, in the
// "Decomposition" folder.

#include <optional>
#include <string>
#include <vector>

#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// The file names of one source's five tables are its BaseName (the preprocessed matrix's file
// name without folder and extension) followed by these.
inline constexpr const char* pca_components_suffix = "_PCA_components.txt";
inline constexpr const char* pca_score_suffix = "_PCA_score.txt";
inline constexpr const char* pca_corr_suffix = "_PCA_corr.txt";
inline constexpr const char* pca_variance_suffix = "_PCA_variance.txt";
inline constexpr const char* pca_contribution_suffix = "_PCA_contribution.txt";

// What the page asked for, read by the page-value reader.
struct DecompositionRunRequest {
  std::vector<std::string> sources;  // keys of the project, in the order chosen; may repeat
  std::string method;                // "PCA" computes; any other (or "") only reads the matrices
};

// Nothing when no source is chosen: nothing is made, read or written. Otherwise reads every
// chosen source's matrix, computes its tables (a source chosen twice is computed once and
// listed twice), then, holding the folder's lock, replaces the folder's results in one replacement
// (Project::replace_results: a failure or a kill leaves the last run's tables and summary or this
// run's, never a mix) and returns the summary's path. The summary lists per chosen source "Source",
// "Method" and "BaseName" (the tables are BaseName + suffix beside it), then "MatrixStamp"
// (callbacks/project/input_stamps.h); it is empty for a method other than "PCA". Readers take its
// columns by name (a summary of earlier runs may hold more). Tables of sources left out of this
// run stay. The same request while it runs waits for it (Project::shared_run).
// InputError for an unknown source; DataError naming the file for a source without
// preprocessed matrix or a matrix PCA cannot use (fewer than 2 samples, no complete feature).
std::optional<std::string> update_decomposition_inter(const Project& project, const DecompositionRunRequest& request);

}  // namespace kalvora::callbacks
