#pragma once
// The preprocessing run of a project, at every page load: each source is preprocessed with its
// stored settings into "Preprocess/<base name of its file>_preprocess.txt", unless that matrix is
// current: its record (project/derived_record.h) says it was computed from the source file as it is
// now, with the settings stored now.

#include <string>
#include <vector>

#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"
#include "preprocess/preprocess.h"

namespace kalvora::callbacks {

struct PreprocessRun {
  OptionList sources;                // sources with a preprocessed matrix, the first selected
  std::vector<std::string> notices;  // per source that could not be preprocessed or lost values
                                     // or features to its steps, and a refused write
};

// The settings as the record of a matrix holds them, one text: each setting in one form
// whatever cell holds it (50, 50.0 and "50" alike; missing as "NA").
std::string settings_text(const preprocess::Settings& settings);

// Whether the preprocessed matrix of `source` is there and current for the source's stored
// settings row (the default row when it has none); false without a settings table.
bool preprocessed_is_current(const Project& project, const Source& source);

// A source's preprocessed matrix, and the line that tells what its steps dropped: the values
// Log2 found no logarithm for, the features the missing-value filter then removed; no line when
// they dropped none.
struct PreprocessedSource {
  Table matrix;
  std::vector<std::string> losses;
};

// The matrix `source` gives with `settings`. DataError naming the source when its file cannot
// be read, and when the result holds no value at all (every cell missing, no feature column):
// such a matrix would replace good results with empty ones downstream. InputError for an
// unknown setting.
PreprocessedSource preprocessed_matrix(const Project& project, const Source& source,
                                       const preprocess::Settings& settings);

// Runs every source (sorted by name) whose matrix is not current, under the Preprocess folder's
// lock. All matrices are computed before anything is written; the settings table is then
// written, and the folder's matrices and their record replaced whole
// (Project::replace_results), current ones carried over unchanged, files of sources no longer in
// the project and leftovers of interrupted writes left out. A source whose file cannot be read,
// or whose matrix would hold no value, is reported in `notices` and keeps its matrix and
// settings row. When the disk refuses a write, the run reports it in `notices` too and offers
// the sources whose (last) matrices are there. When everything is current and the folder holds
// nothing else, nothing is written. The same run while it runs waits for it
// (Project::shared_run). Throws InputError when two sources would share one preprocessed matrix
// (same base name), before anything is read.
PreprocessRun init_preprocess_data(const Project& project);

}  // namespace kalvora::callbacks
