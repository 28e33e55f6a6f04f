#pragma once
// What the clustering of a kept result left out of its matrices, for the section's card: a press
// and a reload say the same.

#include <string>
#include <vector>

#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// One line per source of the clustering summary at `summary_path` that left out features of its
// preprocessed matrix (callbacks/project/features_left_out.h): those with a missing value in some
// sample, those with a value that is not a finite number in a chosen sample, and those equal in
// every chosen sample; none for a source that clustered them all, or
// whose matrix is no longer the one the result was computed from. DataError when the summary
// cannot be read.
std::vector<std::string> clustering_features_used(const Project& project, const std::string& summary_path);

}  // namespace kalvora::callbacks
