#pragma once
// The preprocessing run of a project: every source whose file exists is read, preprocessed
// with its stored settings and written as "Preprocess/<base name>_preprocess.txt".

#include <string>

#include "callbacks/option_list.h"
#include "table/table.h"

namespace kalvora::callbacks {

// "<preprocess_dir>/<base name of source_file>_preprocess.txt": where the run writes a
// source's matrix. Unlike MyPath::get_preprocess_path it has no answer "NA" for a source
// called "NA".
std::string preprocessed_matrix_path(const std::string& preprocess_dir, const std::string& source_file);

// The expression matrix of `source` read from `file`; throws when the readers do not know
// the file's suffix.
Table read_source_matrix(const std::string& source, const std::string& file);

// Runs every source (sorted by name) and returns its option list, the first source selected
// (null when none was processed). All matrices are computed before the folder is touched;
// the matrices then replace the folder's contents and the settings table is written last,
// so a failure leaves the previous results in place. Throws std::invalid_argument when two
// sources would share one preprocessed matrix (same base name). Holds the Preprocess folder's
// lock while it runs.
OptionList init_preprocess_data(const std::string& paths);

}  // namespace kalvora::callbacks
