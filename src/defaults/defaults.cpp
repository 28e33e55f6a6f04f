/*
 * Holds the process-wide settings that start-up sets and handlers on any thread read. Each string
 * setting lives in a function-local static guarded by a mutex, and each byte budget lives in an
 * atomic. Getters return a copy taken under the lock, so a reader never sees a string while it is
 * being assigned. The clustering budget's atomic is built on its first use, so the machine probe
 * runs then rather than during static initialisation.
 */
#include "defaults/defaults.h"

#include <atomic>
#include <filesystem>
#include <mutex>

#include "defaults/clustering_memory.h"

namespace kalvora::defaults {

namespace {
std::mutex folder_mutex;
std::string& folder() {
  // The working folder is read at the first call of either sample_dir() or set_sample_dir(), so a
  // change of working folder before then changes this default.
  static std::string value = std::filesystem::current_path().string();
  return value;
}
}  // namespace

std::string sample_dir() {
  std::lock_guard lock(folder_mutex);
  // Returns a copy made under the lock; a reference would escape it.
  return folder();
}

void set_sample_dir(std::string value) {
  std::lock_guard lock(folder_mutex);
  folder() = std::move(value);
}

// The outside sites, set once at start-up and read by handlers on any thread.
namespace {
std::mutex site_mutex;
std::string& uniprot() {
  static std::string value = default_uniprot_url;
  return value;
}
std::optional<std::string>& glycosite() {
  // Empty until set, so there is no glycosite address by default.
  static std::optional<std::string> value;
  return value;
}
std::string& enrichr() {
  static std::string value = default_enrichr_url;
  return value;
}
}  // namespace

std::string uniprot_url() {
  std::lock_guard lock(site_mutex);
  return uniprot();
}

void set_uniprot_url(std::string address) {
  std::lock_guard lock(site_mutex);
  uniprot() = std::move(address);
}

std::optional<std::string> glycosite_url() {
  std::lock_guard lock(site_mutex);
  return glycosite();
}

void set_glycosite_url(std::optional<std::string> address) {
  std::lock_guard lock(site_mutex);
  glycosite() = std::move(address);
}

std::string enrichr_url() {
  std::lock_guard lock(site_mutex);
  return enrichr();
}

void set_enrichr_url(std::string address) {
  std::lock_guard lock(site_mutex);
  enrichr() = std::move(address);
}

namespace {
// Megabytes to bytes: 200 << 20 is 209,715,200. Relaxed order is enough, because only this value
// is shared and no other data is published with it.
std::atomic<std::size_t> gene_set_cap{default_max_gene_set_mb << 20};
}  // namespace

std::size_t max_gene_set_bytes() { return gene_set_cap.load(std::memory_order_relaxed); }

void set_max_gene_set_bytes(std::size_t bytes) { gene_set_cap.store(bytes, std::memory_order_relaxed); }

namespace {
std::atomic<std::size_t>& clustering_budget() {
  // Built on first access by either the getter or the setter, so the cgroup and sysconf probe runs
  // once and is then overwritten by any later set.
  static std::atomic<std::size_t> value{machine_clustering_memory()};
  return value;
}
}  // namespace

std::size_t clustering_memory_bytes() { return clustering_budget().load(std::memory_order_relaxed); }

void set_clustering_memory_bytes(std::size_t bytes) { clustering_budget().store(bytes, std::memory_order_relaxed); }

}  // namespace kalvora::defaults
