#pragma once
// The preprocessing run of a project: every source whose file exists is read, preprocessed
// with its stored settings and written as "Preprocess/<base name>_preprocess.txt".

#include <string>

#include "callbacks/option_list.h"

namespace kalvora::callbacks {

// Runs every source (sorted by name) and returns its option list, the first source selected
// (null when none was processed). All matrices are computed before the folder is touched;
// the matrices then replace the folder's contents and the settings table is written last,
// so a failure leaves the previous results in place. Throws std::invalid_argument when two
// sources would share one preprocessed matrix (same base name). Holds the Preprocess folder's
// lock while it runs.
OptionList init_preprocess_data(const std::string& paths);

}  // namespace kalvora::callbacks
