#pragma once
// The differential-expression run of the dashboard: for each chosen source, a two-group test
// of every feature of its preprocessed matrix, one differential table per source
// ("<matrix base name>_diff.txt") and the summary table, all in the "Differential" folder.

#include <string>
#include <vector>

#include "callbacks/project/number.h"
#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// What the page asked for, read and checked by the page-value reader.
struct DiffRunRequest {
  std::vector<std::string> sources;  // keys of the project
  std::string method;                // one of diff's four method names
  std::string phenotype;             // a column of the sample-information table
  std::string target_group;          // as the group dropdowns show them (Python str() of a cell)
  std::string reference_group;
  Number fdr;                        // in (0, 1]
  Number fold_change;                // > 0; the run takes its log2
};

// Checks what the request names against the project's files, computes every source, then
// replaces the folder's tables whole (see Project::replace_results), so a failed or refused run
// leaves the last good results. Returns the summary's path, whose rows give per source "Source",
// "Phenotype", "TargetGroup", "RefGroup", "FDR" (a float: 1.0, 0.05), "FoldChange" (as typed),
// "Method", "DiffPath", then what the row was computed from: "MatrixStamp" and "InfoStamp"
// (callbacks/project/input_stamps.h).
// InputError for an unknown source or method, a phenotype that is not a column, the same group
// chosen as target and reference, a group with fewer than 2 samples in a matrix, a paired
// method without "Pairs" or with fewer than 2 pairs across the groups; DataError for a missing
// or malformed matrix or sample-information table. The same request while it runs waits for it
// and answers its result (Project::shared_run).
std::string update_diff_inter(const Project& project, const DiffRunRequest& request);

}  // namespace kalvora::callbacks
