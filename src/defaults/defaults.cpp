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
std::mutex address_mutex;
std::string& enrichr_address() {
  static std::string value = "https://maayanlab.cloud";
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

std::string enrichr_url() {
  std::lock_guard lock(address_mutex);
  return enrichr_address();
}

void set_enrichr_url(std::string url) {
  std::lock_guard lock(address_mutex);
  enrichr_address() = std::move(url);
}

}  // namespace kalvora::defaults
