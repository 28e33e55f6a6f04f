#include "defaults/clustering_memory.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "stats/linkage.h"

namespace kalvora::defaults {

namespace {

// Bytes from a limit file's text; nullopt for "max" or anything that is not a whole number.
std::optional<std::size_t> limit_bytes(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  std::size_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return bytes;
}

bool names_memory(std::string_view controllers) {
  for (std::size_t start = 0; start <= controllers.size();) {
    const std::size_t comma = std::min(controllers.find(',', start), controllers.size());
    if (controllers.substr(start, comma - start) == "memory") return true;
    start = comma + 1;
  }
  return false;
}

// A cgroup's path under a hierarchy's mount: the path is absolute within the hierarchy, and
// appending an absolute path would replace the mount instead.
std::filesystem::path under(const std::filesystem::path& mount, std::string_view cgroup) {
  while (cgroup.starts_with('/')) cgroup.remove_prefix(1);
  return mount / cgroup;
}

std::optional<std::string> file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

}  // namespace

std::size_t clustering_memory_for(std::size_t physical, std::optional<std::string_view> cgroup_limit) {
  // Half, because the linkage's budget counts only its distances and centroids: the rest of the
  // process holds at the same time the table cache (--cache-mb, 1.5 GB by default), the
  // matrix's table and its z-scores (up to 1.2 GB at 50,000 x 1,000), request bodies (64 MB at
  // most) and the other sections' work. On 16 GB half still keeps the single-precision
  // distances of 50,000 features (4.8 GiB, under a minute on 8 cores) instead of recomputing
  // every one at each step. Three quarters would reach the double-precision ones there
  // (9.3 GiB), which are exact but no faster, and leave too little for the rest.
  const std::optional<std::size_t> limit = cgroup_limit ? limit_bytes(*cgroup_limit) : std::nullopt;
  // A cgroup's limit is where the kernel kills the process: the floor yields to it.
  if (limit && *limit < physical) return *limit / 2;
  return std::max(stats::default_linkage_memory, physical / 2);
}

std::optional<std::filesystem::path> cgroup_memory_file(std::string_view proc_self_cgroup,
                                                        const std::filesystem::path& root) {
  std::optional<std::filesystem::path> unified;
  while (!proc_self_cgroup.empty()) {
    const std::size_t end = std::min(proc_self_cgroup.find('\n'), proc_self_cgroup.size());
    const std::string_view line = proc_self_cgroup.substr(0, end);
    proc_self_cgroup.remove_prefix(std::min(end + 1, proc_self_cgroup.size()));
    // hierarchy-id:controllers:path (the path itself may hold colons)
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    // A controller is in one hierarchy only: where v1 has memory, v2's files hold no limit.
    if (names_memory(controllers)) return under(root / "memory", path) / "memory.limit_in_bytes";
    if (line.substr(0, first) == "0" && controllers.empty()) unified = under(root, path) / "memory.max";
  }
  return unified;
}

std::size_t machine_clustering_memory() {
  // Read once: both the option's default and the setting before the option is read ask for it.
  static const std::size_t bytes = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGE_SIZE);
    const std::size_t physical =
        pages > 0 && page > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) : 0;
    std::optional<std::string> limit;
    if (const auto groups = file_text("/proc/self/cgroup"))
      if (const auto file = cgroup_memory_file(*groups)) limit = file_text(*file);
    return clustering_memory_for(physical, limit ? std::optional<std::string_view>(*limit) : std::nullopt);
  }();
  return bytes;
}

}  // namespace kalvora::defaults
