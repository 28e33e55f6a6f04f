#pragma once
// Replacing a section's results whole. A run computes everything first; then its folder's
// tables are replaced so that a failure, a full disk or a kill at any moment leaves either the
// last good set or the new one, each complete, never a summary naming a deleted table.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/project/write_leftovers.h"
#include "errors/errors.h"
#include "table/table.h"

namespace kalvora::callbacks {

struct ResultFile {
  std::string name;  // file name inside the folder
  std::shared_ptr<const Table> table;
  bool with_index = true;  // false: a result table, written without its row labels
};

// Called with the name of each step as it begins ("check", "stage", "write <name>", "swap",
// "clean"); tests throw or exit there to prove each step leaves a whole set. A fault thrown at
// "write <name>" is met as the write's own failure would be.
using StepHook = std::function<void(std::string_view step)>;

// Replaces every file of `folder` (made when missing) with `tables`, carrying over the files
// named in `kept` unchanged (hard links: a kept file keeps its identity):
// 1. check: leftovers of an interrupted replacement are cleared (or, when the folder itself is
//    gone, the old set is put back); a sub-folder inside `folder`, or a folder or parent this
//    process cannot write, stops the run with a DataError naming it before anything is staged;
// 2. stage: the new set is written into a hidden folder beside `folder`;
// 3. swap: the two folders are exchanged in one rename;
// 4. clean: the old set is removed.
// Whatever is not carried over is gone afterwards, temporary files of interrupted writes
// included. Throws DataError naming the path when the disk refuses a step; `folder` is then
// untouched. Without `hook` the process's installed hook (ScopedStepHook) is called.
void replace_folder(const std::string& folder, const std::vector<ResultFile>& tables,
                    const std::vector<std::string>& kept = {}, const StepHook& hook = {});

// The same for a folder that holds more than one run's tables: `tables` replace their
// namesakes, and every other entry of `folder` (tables of earlier runs, the user's own files,
// links and sub-folders) is carried into the new set as it is: files and links by hard link,
// so they keep their identity (copied where the file system cannot link them), sub-folders
// made again around hard links of their entries, with their permissions. Only what interrupted
// writes of `tables` left is left behind (see stale_write); a file of another name that merely
// looks like one is the user's and is carried. A sub-folder named like one of `tables`, or an
// entry that cannot be carried (a sub-folder this process cannot read), stops the run with a
// DataError naming it; a kill at any step leaves every carried entry in the old set or the new.
void update_folder(const std::string& folder, const std::vector<ResultFile>& tables, const StepHook& hook = {});

// A refused step of a replacement as the page shows it, one sentence: `reason` ("cannot write in
// the folder /out/Preprocess: Permission denied") capitalised (refusal_text), then "; the results
// were not replaced.". Every refusal above is made by it.
DataError not_replaced(std::string reason);
// `reason` capitalised, to start the sentence of a refusal that its caller ends.
std::string refusal_text(std::string_view reason);

// Clears what a replacement of `folder` cut short by a kill left beside it, as the next
// replacement's check step does: its staging folder ".<name>.staging" and, where folders are not
// exchanged, the old set ".<name>.old" moved aside, which is put back in place when `folder`
// itself is gone (it is then the last whole set). Both lie in the folder's parent, and only a
// folder or a symbolic link of exactly these names is taken as ours: a file so named is left.
// The caller holds the folder's lock, so no replacement of this process is under way; one of
// another process is not (one server per project). DataError naming the path when the disk
// refuses.
void clear_interrupted_replacement(const std::string& folder);

// Whether the regular file at `path` holds exactly the text `table` is written as (TAB-separated,
// its row labels with `with_index`): the file a replacement can then keep, named in `kept`,
// rather than write the same bytes anew under another inode. Compared as the writer formats the
// table, block by block, and given up at the first block that differs, so neither text is held
// whole. False when there is no such file or it cannot be read.
bool holds_table(const std::string& path, const Table& table, bool with_index = true);

// Whether every entry of `folder` is one of `names`: nothing stray, no leftover of an
// interrupted write, that a replacement would clear.
bool holds_only(const std::string& folder, const std::vector<std::string>& names);

// Whether the next replacement of `folder` that writes `tables` (file names) would clear
// something: a temporary file an interrupted write of one of them left in it (stale_write), or
// the hidden folders of an interrupted replacement beside it.
bool holds_leftovers(const std::string& folder, const std::vector<std::string>& tables);

// For tests: while one lives, every replacement without a hook of its own and every write of
// the project layer ("write <file name>") calls `hook` at each step, so a fault (a full disk, a
// kill) can be put at any step of a run.
class ScopedStepHook {
 public:
  explicit ScopedStepHook(StepHook hook);
  ~ScopedStepHook();
  ScopedStepHook(const ScopedStepHook&) = delete;
  ScopedStepHook& operator=(const ScopedStepHook&) = delete;
};

// Calls the installed hook, if any, with `step`.
void call_installed_hook(std::string_view step);

}  // namespace kalvora::callbacks
