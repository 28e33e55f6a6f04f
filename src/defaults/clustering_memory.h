#pragma once
// The working memory the feature clustering's linkage may take when `--clustering-memory-mb`
// does not say: a share of the memory this process may have on its machine, so that a machine
// large enough keeps the distances a large matrix needs instead of recomputing them.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kalvora::defaults {

// The default for a process on a machine of `physical` bytes whose cgroup memory limit file
// reads `cgroup_limit` (v2 memory.max or v1 memory.limit_in_bytes; nullopt when there is none
// or it could not be read): half of the physical memory, at least the linkage's own default
// (stats::default_linkage_memory, 2.5 GiB); and when the cgroup's limit is below the physical
// memory, half of that limit, even below 2.5 GiB. "max", or a text that is no number of bytes,
// is no limit.
std::size_t clustering_memory_for(std::size_t physical, std::optional<std::string_view> cgroup_limit);

// The file holding the memory limit of this process's cgroup, from `proc_self_cgroup` (the text
// of /proc/self/cgroup) under the cgroup mount `root`: the v1 memory hierarchy's
// memory.limit_in_bytes when the memory controller is mounted there, else the unified
// hierarchy's memory.max; nullopt when the text names neither.
std::optional<std::filesystem::path> cgroup_memory_file(std::string_view proc_self_cgroup,
                                                        const std::filesystem::path& root = "/sys/fs/cgroup");

// clustering_memory_for this process on this machine (sysconf, /proc/self/cgroup), read at the
// first call.
std::size_t machine_clustering_memory();

}  // namespace kalvora::defaults
