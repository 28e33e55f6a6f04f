#pragma once
// The preprocessing run of a project, at every page load: each source is preprocessed with its
// stored settings into "Preprocess/<base name of its file>_preprocess.txt", unless that matrix
// is already up to date.

#include <string>
#include <vector>

#include "callbacks/option_list.h"
#include "callbacks/project.h"

namespace kalvora::callbacks {

struct PreprocessRun {
  OptionList sources;                // sources with a preprocessed matrix, the first selected
  std::vector<std::string> notices;  // one line per source that could not be read
};

// Whether the preprocessed matrix of `source` is at least as new as its file and the settings
// table (so preprocessing would give it again).
bool preprocessed_is_current(const Project& project, const Source& source);

// Stores the settings table when its text changes. The current matrices of `unchanged`
// (sources whose settings rows stay as they were) stay current: their times are brought
// forward past the new table's.
void store_settings(const Project& project, const Table& settings, const std::vector<Source>& unchanged);

// Runs every source (sorted by name) whose matrix is not current, under the Preprocess folder's
// lock. All matrices are computed before anything is written; the settings table is then
// written, and the folder's matrices replaced whole (Project::replace_results), current ones
// carried over. A source whose file cannot be read is reported in `notices` and keeps its
// matrix and settings row. When every matrix is current nothing is written. Throws InputError
// when two sources would share one preprocessed matrix (same base name), before anything is
// read.
PreprocessRun init_preprocess_data(const Project& project);

}  // namespace kalvora::callbacks
