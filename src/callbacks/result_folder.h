#pragma once
// Replacing a section's results whole. A run computes everything first; then its folder's
// tables are replaced so that a failure, a full disk or a kill at any moment leaves either the
// last good set or the new one, each complete, never a summary naming a deleted table.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "table/table.h"

namespace kalvora::callbacks {

struct ResultFile {
  std::string name;  // file name inside the folder
  std::shared_ptr<const Table> table;
  bool with_index = true;  // false: a result table, written without its row labels
};

// Called with the name of each step as it begins ("check", "stage", "write <name>", "swap",
// "clean"); tests throw or exit there to prove each step leaves a whole set.
using StepHook = std::function<void(std::string_view step)>;

// Replaces every file of `folder` (made when missing) with `tables`, carrying over the files
// named in `kept` unchanged:
// 1. check: leftovers of an interrupted replacement are cleared (or, when the folder itself is
//    gone, the old set is put back); a sub-folder inside `folder` stops the run with a
//    DataError before anything is written;
// 2. stage: the new set is written into a hidden folder beside `folder`;
// 3. swap: the two folders are exchanged in one rename;
// 4. clean: the old set is removed.
// Throws DataError naming the path when the disk refuses a step; `folder` is then untouched.
void replace_folder(const std::string& folder, const std::vector<ResultFile>& tables,
                    const std::vector<std::string>& kept = {}, const StepHook& hook = {});

}  // namespace kalvora::callbacks
