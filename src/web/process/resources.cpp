/*
 * Finds the read-only data folders from the executable's path, and keeps a chosen database folder,
 * under a mutex, that overrides the default.
 */
#include "web/process/resources.h"

#include <mutex>

namespace kalvora::web {

namespace {
std::mutex database_mutex;
std::filesystem::path chosen_database;
}  // namespace

std::filesystem::path share_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  auto dir = exe.parent_path();
  // Looks in the executable's folder and up to three parents, and stops at the root, whose parent
  // is itself.
  for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
    auto candidate = dir / "share" / "kalvora";
    if (std::filesystem::is_directory(candidate, ec)) return candidate;
    if (dir == dir.root_path()) break;
  }
  return {};
}

std::filesystem::path default_asset_dir() {
  auto share = share_dir();
  return share.empty() ? share : share / "assets";
}

std::filesystem::path default_database_dir() {
  auto share = share_dir();
  return share.empty() ? share : share / "database";
}

std::filesystem::path database_dir() {
  {
    std::lock_guard lock(database_mutex);
    // An empty path means no folder was chosen, so the default is used.
    if (!chosen_database.empty()) return chosen_database;
  }
  return default_database_dir();
}

void set_database_dir(std::filesystem::path folder) {
  std::lock_guard lock(database_mutex);
  chosen_database = std::move(folder);
}

}  // namespace kalvora::web
