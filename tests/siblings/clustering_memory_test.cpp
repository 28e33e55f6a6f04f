// The clustering's default working memory: a share of what the process may have, read from the
// physical memory and its cgroup's limit file, whatever machine the tests run on.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "defaults/clustering_memory.h"

namespace kalvora::defaults {
namespace {

// Sizes in bytes; the floor that the cases below show, 2560 * mib, is 2.5 GiB.
constexpr std::size_t gib = std::size_t{1} << 30;
constexpr std::size_t mib = std::size_t{1} << 20;

// The cases trace this rule. When a plain-number limit lies below physical memory, the result is
// half that limit, even under the floor: 3 GiB gives 1536 MiB. Otherwise the result is half of
// physical memory, raised to 2.5 GiB when that is less: 4 GiB gives 2560 MiB. A limit of "max",
// "12G", an empty file or one above physical memory changes nothing.
TEST(ClusteringMemory, HalfOfWhatTheProcessMayHaveAtLeastTheFloorUnlessTheCgroupHoldsItLower) {
  struct Case {
    const char* name;
    std::size_t physical;
    std::optional<std::string_view> cgroup_limit;
    std::size_t expected;
  };
  const Case cases[] = {
      {"small machine: the floor", 4 * gib, std::nullopt, 2560 * mib},
      {"machine of twice the floor", 5 * gib, std::nullopt, 2560 * mib},
      {"16 GiB machine: half", 16 * gib, std::nullopt, 8 * gib},
      {"no limit (v2)", 64 * gib, "max\n", 32 * gib},
      {"unreadable limit file", 64 * gib, std::nullopt, 32 * gib},
      {"limit file of no number", 64 * gib, "", 32 * gib},
      {"limit file with a unit", 64 * gib, "12G\n", 32 * gib},
      {"v1's unlimited value", 64 * gib, "9223372036854771712\n", 32 * gib},
      {"limit above physical memory", 4 * gib, "6442450944\n", 2560 * mib},
      {"limit below physical memory: half the limit", 64 * gib, "8589934592\n", 4 * gib},
      {"limit below twice the floor: the floor yields", 64 * gib, "2147483648\n", 1 * gib},
      {"limit below a small machine's memory", 4 * gib, "3221225472", 1536 * mib},
  };
  // Each failure names its case and the limit text, or "no file" when the optional is empty.
  for (const Case& c : cases)
    EXPECT_EQ(clustering_memory_for(c.physical, c.cgroup_limit), c.expected)
        << c.name << " (" << (c.cgroup_limit ? *c.cgroup_limit : "no file") << ")";
}

// Maps the text of /proc/self/cgroup to the path of the memory limit file under a given mount
// root. Only text is passed in, so the root need not exist.
TEST(ClusteringMemory, LimitFileOfTheProcessCgroup) {
  namespace fs = std::filesystem;
  const fs::path root = "/mnt/cg";
  struct Case {
    const char* name;
    std::string_view proc_self_cgroup;
    std::optional<fs::path> expected;
  };
  // A v2 line, "0::", puts memory.max under root plus the line's path; everything after the second
  // colon counts as the path. A v1 line whose controller list holds memory puts
  // memory.limit_in_bytes under root/memory and takes precedence over a v2 line beside it.
  // name=memoryless is not the memory controller, so it yields nothing.
  const Case cases[] = {
      {"v2", "0::/user.slice/kalvora.scope\n", root / "user.slice/kalvora.scope/memory.max"},
      {"v2, own namespace", "0::/\n", root / "memory.max"},
      {"v2, a colon in the path", "0::/a:b", root / "a:b/memory.max"},
      {"v1 beside an unmanaged v2 (hybrid)", "9:name=systemd:/\n4:memory:/jobs/7\n1:cpu:/\n0::/\n",
       root / "memory/jobs/7/memory.limit_in_bytes"},
      {"v1, memory joined with another controller", "3:cpuacct,memory:/x\n", root / "memory/x/memory.limit_in_bytes"},
      {"no memory controller", "4:cpu,cpuacct:/x\n2:name=memoryless:/y\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(cgroup_memory_file(c.proc_self_cgroup, root), c.expected) << c.name;
}

}  // namespace
}  // namespace kalvora::defaults
