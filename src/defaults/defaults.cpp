#include "defaults/defaults.h"

#include <filesystem>
#include <mutex>

namespace kalvora::defaults {

namespace {
std::mutex folder_mutex;
std::string& folder() {
  static std::string value = std::filesystem::current_path().string();
  return value;
}
}  // namespace

std::string sample_dir() {
  std::lock_guard lock(folder_mutex);
  return folder();
}

void set_sample_dir(std::string value) {
  std::lock_guard lock(folder_mutex);
  folder() = std::move(value);
}

}  // namespace kalvora::defaults
