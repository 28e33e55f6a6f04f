#include "callbacks/result_folder.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>

#include "errors/errors.h"
#include "table/write_table.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {

namespace {

struct Places {
  fs::path folder;
  fs::path staging;  // the new set while it is written; the old set right after the swap
  fs::path old;      // the old set, only where the file system cannot exchange two folders
};

Places places_of(const std::string& folder) {
  const fs::path path = fs::path(folder).lexically_normal();
  const fs::path base = path.has_filename() ? path : path.parent_path();
  const std::string name = base.filename().string();
  return {base, base.parent_path() / ("." + name + ".staging"), base.parent_path() / ("." + name + ".old")};
}

[[noreturn]] void refuse(const std::string& what, const fs::path& path, const std::error_code& error) {
  throw DataError(what + " " + path.string() + ": " + error.message() + "; the results were not replaced");
}

// An interrupted replacement left its staging folder, or (where folders are not exchanged)
// moved the old set aside before putting the new one in place: restore or clear, so the
// folder holds one whole set again.
void recover(const Places& at) {
  std::error_code error;
  if (fs::exists(at.old, error)) {
    if (!fs::exists(at.folder, error)) fs::rename(at.old, at.folder, error);
    else fs::remove_all(at.old, error);
    if (error) refuse("cannot clear the interrupted replacement", at.old, error);
  }
  fs::remove_all(at.staging, error);
  if (error) refuse("cannot clear the interrupted replacement", at.staging, error);
}

void check_folder(const Places& at) {
  std::error_code error;
  if (!fs::create_directory(at.folder, error) && error && !fs::is_directory(at.folder))
    refuse("cannot make the folder", at.folder, error);
  for (const auto& entry : fs::directory_iterator(at.folder)) {
    if (entry.is_directory() && !entry.is_symlink())
      throw DataError(at.folder.string() + " holds a folder, " + entry.path().filename().string() +
                      ": move it out of the way; the results were not replaced");
  }
}

void carry_over(const Places& at, const std::vector<std::string>& kept) {
  for (const std::string& name : kept) {
    const fs::path from = at.folder / name;
    std::error_code error;
    if (!fs::is_regular_file(from, error)) continue;
    fs::create_hard_link(from, at.staging / name, error);
    if (error) {
      error.clear();
      fs::copy_file(from, at.staging / name, error);
    }
    if (error) refuse("cannot keep", from, error);
  }
}

void stage(const Places& at, const std::vector<ResultFile>& tables, const std::vector<std::string>& kept,
           const StepHook& hook) {
  std::error_code error;
  fs::create_directory(at.staging, error);
  if (error) refuse("cannot make the staging folder", at.staging, error);
  carry_over(at, kept);
  for (const ResultFile& file : tables) {
    if (hook) hook("write " + file.name);
    try {
      write_table(*file.table, (at.staging / file.name).string(), file.with_index);
    } catch (const DataError&) {
      throw;
    } catch (const std::exception& e) {
      throw DataError(std::string(e.what()) + "; the results were not replaced");
    }
  }
}

// Exchanges the two folders in one step; where the file system cannot, the old set is moved
// aside first (recover() puts it back if a kill comes between the two renames).
fs::path swap_in(const Places& at, const StepHook& hook) {
  if (::renameat2(AT_FDCWD, at.staging.c_str(), AT_FDCWD, at.folder.c_str(), RENAME_EXCHANGE) == 0)
    return at.staging;
  const int reason = errno;
  if (reason != EINVAL && reason != ENOSYS && reason != EOPNOTSUPP)
    refuse("cannot put the new results in place in", at.folder, std::error_code(reason, std::generic_category()));
  std::error_code error;
  fs::rename(at.folder, at.old, error);
  if (error) refuse("cannot move the old results aside in", at.folder, error);
  if (hook) hook("swap aside");
  fs::rename(at.staging, at.folder, error);
  if (error) {
    std::error_code ignored;
    fs::rename(at.old, at.folder, ignored);
    refuse("cannot put the new results in place in", at.folder, error);
  }
  return at.old;
}

}  // namespace

void replace_folder(const std::string& folder, const std::vector<ResultFile>& tables,
                    const std::vector<std::string>& kept, const StepHook& hook) {
  const Places at = places_of(folder);
  if (hook) hook("check");
  recover(at);
  check_folder(at);
  if (hook) hook("stage");
  try {
    stage(at, tables, kept, hook);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(at.staging, ignored);
    throw;
  }
  if (hook) hook("swap");
  const fs::path old_set = swap_in(at, hook);
  if (hook) hook("clean");
  std::error_code ignored;  // a leftover is cleared by the next replacement
  fs::remove_all(old_set, ignored);
}

}  // namespace kalvora::callbacks
