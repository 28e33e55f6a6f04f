#pragma once
// Runs that write one output folder (the preprocessing run and refresh, each analysis) hold
// that folder's mutex for the whole run, so two of them never interleave their tables.

#include <mutex>
#include <string>

namespace kalvora::callbacks {

// The mutex of `folder`, keyed by the folder's path text; the same text always gives the
// same mutex, for the life of the process.
std::mutex& folder_lock(const std::string& folder);

}  // namespace kalvora::callbacks
