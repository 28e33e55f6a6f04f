#include "callbacks/project/folder_lock.h"

#include <map>
#include <memory>

namespace kalvora::callbacks {

std::mutex& folder_lock(const std::string& folder) {
  static std::mutex registry_mutex;
  // Entries are never removed: a project has a handful of output folders, and a mutex that
  // a run may still hold must outlive any lookup.
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard guard(registry_mutex);
  auto& slot = locks[folder];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

}  // namespace kalvora::callbacks
