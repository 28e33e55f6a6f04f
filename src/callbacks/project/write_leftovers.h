#pragma once
// The temporary files that interrupted writes leave: a table is written to
// "<target>.tmp.<pid>.<n>" beside its target, then renamed over it (table/write_table.h), so a
// write cut short (a kill, a power cut) leaves that file. Telling them apart from a user's file
// of a like name, and clearing them.

#include <string>
#include <string_view>
#include <vector>

namespace kalvora::callbacks {

// Whether `name` is what an interrupted write of one of `tables` (file names) left: named after
// that table by a process that no longer runs. This process counts as running: a write of its
// own may be under way.
bool stale_write(std::string_view name, const std::vector<std::string>& tables);

// Removes the temporary files of `target` (a file path) that interrupted writes left beside it,
// those of this process and of processes no longer running; the caller holds the lock under
// which `target` is written. Files that cannot be removed are left.
void clear_write_leftovers(const std::string& target);

}  // namespace kalvora::callbacks
