#pragma once
// What the principal components of a kept result left out of their matrices, for the section's
// card: a press and a reload say the same.

#include <string>
#include <vector>

#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// One line per source of the summary at `summary_path` whose components left out features of its
// preprocessed matrix (callbacks/project/features_left_out.h); none for a source that used them all,
// or whose matrix is no longer the one the result was computed from (the counts would be of
// another matrix). DataError when the summary cannot be read.
std::vector<std::string> decomposition_features_used(const Project& project, const std::string& summary_path);

}  // namespace kalvora::callbacks
