#pragma once
// Waits for the clock that stamps change times to move on. Kernels before Linux 6.13 stamp a
// file's change time from a clock that moves once per tick (1 to 10 ms), so two rewrites within
// one tick share it; a test telling such rewrites apart by their change time waits for the next
// tick between them. Newer kernels stamp a change time that was looked at finely, and the wait
// ends at once.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kalvora::testing {

inline bool same_change_time(const struct stat& a, const struct stat& b) {
  return a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Rewrites a scratch file in `folder` (on the file system of the files to be told apart) until
// its change time differs from its first, for at most a second.
inline void wait_for_next_change_time(const std::filesystem::path& folder) {
  const std::filesystem::path scratch = folder / ".change-time-tick";
  const auto touched = [&scratch] {
    std::ofstream(scratch, std::ios::binary | std::ios::trunc) << 'x';
    struct stat seen {};
    ::stat(scratch.c_str(), &seen);
    return seen;
  };
  const struct stat first = touched();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (same_change_time(touched(), first) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  std::filesystem::remove(scratch);
}

}  // namespace kalvora::testing
