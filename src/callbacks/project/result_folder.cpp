#include "callbacks/project/result_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "errors/errors.h"
#include "table/table_text.h"
#include "table/write_table.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {

namespace {

std::mutex hook_mutex;
std::shared_ptr<const StepHook> installed_hook;

std::shared_ptr<const StepHook> current_hook() {
  const std::lock_guard hold(hook_mutex);
  return installed_hook;
}

struct Places {
  fs::path folder;
  fs::path parent;   // where the hidden folders are made
  fs::path staging;  // the new set while it is written; the old set right after the swap
  fs::path old;      // the old set, only where the file system cannot exchange two folders
};

Places places_of(const std::string& folder) {
  const fs::path path = fs::path(folder).lexically_normal();
  const fs::path base = path.has_filename() ? path : path.parent_path();
  const std::string name = base.filename().string();
  const fs::path parent = base.has_parent_path() ? base.parent_path() : fs::path(".");
  return {base, parent, parent / ("." + name + ".staging"), parent / ("." + name + ".old")};
}

[[noreturn]] void refuse(const std::string& what, const fs::path& path, const std::error_code& error) {
  throw not_replaced(what + " " + path.string() + ": " + error.message());
}

// Gives the owner every right on the folders of a tree, so that it can be removed.
void allow_removal(const fs::path& dir) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(dir, error))) return;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, error);
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) allow_removal(it->path());
}

// Removes a hidden folder of ours. One that holds a folder made read-only (a user's sub-folder
// carried over, an old set swapped out before folders were checked for writing) is made
// removable first: its name says it is ours.
std::error_code remove_ours(const fs::path& path) {
  std::error_code error;
  fs::remove_all(path, error);
  if (!error) return error;
  allow_removal(path);
  error.clear();
  fs::remove_all(path, error);
  return error;
}

// A hidden folder of ours that an interrupted replacement left.
void remove_leftover(const fs::path& path) {
  if (const std::error_code error = remove_ours(path))
    refuse("cannot clear the interrupted replacement", path, error);
}

// Whether `path`, one of the two hidden names, is what a replacement left there: a folder, or a
// symbolic link (a section folder that was a link, swapped out or moved aside). A file of that
// name is someone else's.
bool left_by_us(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return !error && (fs::is_directory(status) || fs::is_symlink(status));
}

// An interrupted replacement left its staging folder, or (where folders are not exchanged)
// moved the old set aside before putting the new one in place: restore or clear, so the
// folder holds one whole set again.
void recover(const Places& at) {
  std::error_code error;
  if (left_by_us(at.old)) {
    if (!fs::exists(at.folder, error)) {
      fs::rename(at.old, at.folder, error);
      if (error) refuse("cannot restore the interrupted replacement", at.old, error);
    } else {
      remove_leftover(at.old);
    }
  }
  if (left_by_us(at.staging)) remove_leftover(at.staging);
}

// The swap renames the folder and writes in it; the kernel would allow the first and refuse
// the second on a folder made read-only, and the old set could then not be removed.
void check_writable(const fs::path& dir) {
  if (::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    refuse("cannot write in the folder", dir, std::error_code(errno, std::generic_category()));
}

// What becomes of the entries of the folder that the new set does not name.
enum class Rest {
  Removed,  // but the files the run names as kept
  Carried,  // all of them, but the temporary files of interrupted writes
};

bool names_one_of(const std::vector<ResultFile>& tables, const std::string& name) {
  return std::any_of(tables.begin(), tables.end(), [&](const ResultFile& file) { return file.name == name; });
}

// A sub-folder would be removed with the old set, or lost under a table of its name: it is the
// user's to move.
void check_folder(const Places& at, const std::vector<ResultFile>& tables, Rest rest) {
  std::error_code error;
  if (!fs::create_directory(at.folder, error) && error && !fs::is_directory(at.folder))
    refuse("cannot make the folder", at.folder, error);
  for (const auto& entry : fs::directory_iterator(at.folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && !entry.is_symlink() && (rest == Rest::Removed || names_one_of(tables, name)))
      throw not_replaced(at.folder.string() + " holds a folder, " + name + ": move it out of the way");
  }
  check_writable(at.folder);
  check_writable(at.parent);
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

// One entry of the old set into the new, as it is. The old set stays whole until the swap, so a
// kill meanwhile loses nothing: a sub-folder is made again around links to its entries rather
// than moved across.
void carry_entry(const fs::path& from, const fs::path& to) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(from, error);
  if (error) refuse("cannot keep", from, error);
  if (fs::is_directory(status)) {
    // Checked before the entries are walked, which would clear the error and fail on each entry
    // for want of the folder, naming that instead (a full table of inodes, say).
    fs::create_directory(to, error);
    if (error) refuse("cannot keep", from, error);
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error))
      carry_entry(it->path(), to / it->path().filename());
    if (!error) fs::permissions(to, status.permissions(), error);  // a read-only one once it is filled
    if (error) refuse("cannot keep", from, error);
    return;
  }
  // The entry itself, a link as a link: linkat without AT_SYMLINK_FOLLOW follows nothing.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) return;
  error = std::error_code(errno, std::generic_category());
  if (fs::is_regular_file(status)) {
    error.clear();
    fs::copy_file(from, to, error);
  } else if (fs::is_symlink(status)) {
    error.clear();
    fs::copy_symlink(from, to, error);
  }
  if (error) refuse("cannot keep", from, error);
}

std::vector<std::string> names_of(const std::vector<ResultFile>& tables) {
  std::vector<std::string> names;
  for (const ResultFile& file : tables) names.push_back(file.name);
  return names;
}

void carry_rest(const Places& at, const std::vector<ResultFile>& tables) {
  const std::vector<std::string> names = names_of(tables);
  std::error_code error;
  for (fs::directory_iterator it(at.folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!names_one_of(tables, name) && !stale_write(name, names)) carry_entry(it->path(), at.staging / name);
  }
  if (error) refuse("cannot keep the entries of", at.folder, error);
}

// The failure of one table's write, naming the table where it will lie, not the staging copy.
DataError write_failure(const Places& at, const std::string& name, const std::exception& e) {
  std::string reason = e.what();
  const std::string staged = (at.staging / name).string();
  const std::string target = (at.folder / name).string();
  if (const auto at_staged = reason.find(staged); at_staged != std::string::npos)
    reason.replace(at_staged, staged.size(), target);
  if (reason.find(target) == std::string::npos) reason = "cannot write " + target + ": " + reason;
  return not_replaced(std::move(reason));
}

void stage(const Places& at, const std::vector<ResultFile>& tables, Rest rest, const std::vector<std::string>& kept,
           const StepHook& hook) {
  std::error_code error;
  fs::create_directory(at.staging, error);
  if (error) refuse("cannot make the staging folder", at.staging, error);
  if (rest == Rest::Carried) carry_rest(at, tables);
  else carry_over(at, kept);
  for (const ResultFile& file : tables) {
    try {
      if (hook) hook("write " + file.name);
      write_table(*file.table, (at.staging / file.name).string(), file.with_index);
    } catch (const DataError&) {
      throw;
    } catch (const std::exception& e) {
      throw write_failure(at, file.name, e);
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

void replace(const std::string& folder, const std::vector<ResultFile>& tables, Rest rest,
             const std::vector<std::string>& kept, const StepHook& given_hook) {
  const auto installed = given_hook ? nullptr : current_hook();
  const StepHook& hook = installed ? *installed : given_hook;
  const Places at = places_of(folder);
  if (hook) hook("check");
  recover(at);
  check_folder(at, tables, rest);
  if (hook) hook("stage");
  try {
    stage(at, tables, rest, kept, hook);
  } catch (...) {
    remove_ours(at.staging);
    throw;
  }
  if (hook) hook("swap");
  const fs::path old_set = swap_in(at, hook);
  if (hook) hook("clean");
  remove_ours(old_set);  // a leftover is cleared by the next replacement
}

}  // namespace

std::string refusal_text(std::string_view reason) {
  std::string text(reason);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

DataError not_replaced(std::string reason) {
  return DataError(refusal_text(reason) + "; the results were not replaced.");
}

void replace_folder(const std::string& folder, const std::vector<ResultFile>& tables,
                    const std::vector<std::string>& kept, const StepHook& hook) {
  replace(folder, tables, Rest::Removed, kept, hook);
}

void update_folder(const std::string& folder, const std::vector<ResultFile>& tables, const StepHook& hook) {
  replace(folder, tables, Rest::Carried, {}, hook);
}

bool holds_table(const std::string& path, const Table& table, bool with_index) {
  struct Differs {};
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  std::ifstream file(path, std::ios::binary);
  std::string held;
  try {
    format_table(table, with_index, '\t', [&](std::span<const std::string_view> pieces) {
      for (const std::string_view piece : pieces) {
        held.resize(piece.size());
        if (!file.read(held.data(), static_cast<std::streamsize>(held.size())) || std::string_view(held) != piece)
          throw Differs{};
      }
    });
  } catch (const Differs&) {
    return false;
  }
  return file.peek() == std::ifstream::traits_type::eof();
}

bool holds_only(const std::string& folder, const std::vector<std::string>& names) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (std::find(names.begin(), names.end(), it->path().filename().string()) == names.end()) return false;
  return !error;
}

void clear_interrupted_replacement(const std::string& folder) { recover(places_of(folder)); }

bool holds_leftovers(const std::string& folder, const std::vector<std::string>& tables) {
  const Places at = places_of(folder);
  if (left_by_us(at.staging) || left_by_us(at.old)) return true;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (stale_write(it->path().filename().string(), tables)) return true;
  return false;
}

ScopedStepHook::ScopedStepHook(StepHook hook) {
  const std::lock_guard hold(hook_mutex);
  installed_hook = std::make_shared<const StepHook>(std::move(hook));
}

ScopedStepHook::~ScopedStepHook() {
  const std::lock_guard hold(hook_mutex);
  installed_hook.reset();
}

void call_installed_hook(std::string_view step) {
  if (const auto hook = current_hook()) (*hook)(step);
}

}  // namespace kalvora::callbacks
