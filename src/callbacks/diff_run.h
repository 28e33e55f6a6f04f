#pragma once
// The differential-expression run of the dashboard: for each chosen source, a two-group test
// of every feature of its preprocessed matrix, one differential table per source and the
// summary table, all in the "Differential" folder.

#include <string>

#include "callbacks/callback_helpers.h"

namespace kalvora::callbacks {

// Reads "Paths", "diff-data-source-dropdown" (a list of source names or one name),
// "diff-exp-analysis-methods-dropdown", "phenotype-dropdown", "target-groups-dropdown",
// "refer-groups-dropdown", "diff-fdr-input" and "diff-log2fc-input" (the fold change itself).
// Everything is checked and every source computed before the folder is emptied and the new
// tables written, so a failed run leaves the last good results. Returns the summary's path.
// Throws (with a message naming the value at fault) for an unknown source or method, a
// phenotype that is not a column, a group without samples, a fold change that is not a
// positive number, an FDR that is not a number, a missing matrix or "Pairs" column.
std::string update_diff_inter(const ComponentValues& kwargs_dict);

}  // namespace kalvora::callbacks
