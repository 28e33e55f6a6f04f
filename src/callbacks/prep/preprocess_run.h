#pragma once
// The preprocessing run of a project, at every page load: each source is preprocessed with its
// stored settings into "Preprocess/<base name of its file>_preprocess.txt", unless that matrix is
// current: its record (project/derived_record.h) says it was computed from the source file as it is
// now, with the settings stored now.

#include <string>
#include <vector>

#include "callbacks/project/derived_record.h"
#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"
#include "preprocess/preprocess.h"

namespace kalvora::callbacks {

struct PreprocessRun {
  OptionList sources;                // sources with a preprocessed matrix, the first selected
  std::vector<std::string> notices;  // per source that could not be preprocessed, and a refused
                                     // write; what a matrix's steps dropped is told where it is
                                     // drawn (preprocess_refresh.h), from its record
};

// The settings as the record of a matrix holds them, one text: each setting in one form
// whatever cell holds it (50, 50.0 and "50" alike; missing as "NA").
std::string settings_text(const preprocess::Settings& settings);

// What the record says of the preprocessed matrix of `source`.
struct RecordedMatrix {
  // The matrix is there and current for the source's stored settings row (the default row when
  // it has none); never without a settings table. A matrix recorded without what its steps
  // dropped (by an earlier version) is not current until the next run has worked that out.
  bool current = false;
  std::optional<preprocess::Dropped> dropped;  // what its steps dropped, current or not
};
RecordedMatrix recorded_matrix(const Project& project, const Source& source);

// The matrix `source` gives with `settings`, with what its steps dropped. DataError naming the
// source when its file cannot be read, and when the result holds no value at all (every cell
// missing, no feature column): such a matrix would replace good results with empty ones
// downstream. InputError for an unknown setting.
preprocess::Preprocessed preprocessed_matrix(const Project& project, const Source& source,
                                             const preprocess::Settings& settings);

// Runs every source (sorted by name) whose matrix is not current, under the Preprocess folder's
// lock. All matrices are computed before anything is written; then the folder's matrices and
// their record (with what each matrix's steps dropped) are replaced whole, with the settings
// table (store_settings_with): current ones carried over unchanged, files of sources no longer
// in the project and leftovers of interrupted writes left out. A matrix computed again that the
// file there holds byte for byte keeps that file (MatrixSet): a source touched or copied back
// unchanged, settings that give the same matrix, leave the results computed from it current.
// So does a matrix an earlier version recorded without what its steps dropped, when its file is
// what the source and settings give now; any other is replaced (a file cut short, a source
// rewritten in place with its size and date put back), and what its steps dropped is recorded
// from the matrix kept. A source whose file cannot be read, or whose matrix would hold no value,
// is reported in `notices` and keeps its matrix and settings row. When the disk refuses a write,
// nothing is replaced: the run reports it in `notices` too, saying whether the sources are
// offered with their last matrices or none can be, and offers the sources whose matrices are
// there; when only the settings table's last step is refused, the matrices are in place and the
// notice says so. When everything is current and the folder holds nothing else, nothing is
// written. First, what replacements cut short by a kill left beside the section folders is
// cleared (Project::clear_interrupted_replacements): this runs at every page load. The same run
// while it runs waits for it (Project::shared_run). Throws InputError when two sources would
// share one preprocessed matrix (same base name), before anything is read.
PreprocessRun init_preprocess_data(const Project& project);

}  // namespace kalvora::callbacks
