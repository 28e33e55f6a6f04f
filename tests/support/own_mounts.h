#pragma once
// Mounts of a process's own, for a test that mounts a small file system over a folder it made:
// a mount namespace as root, or, for another user where the kernel allows it, one inside a user
// namespace of its own. Call it in a child process with a single thread (a user namespace
// refuses a process that has several), as ran_in_child() starts.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace kalvora::testing {

// Whether the calling process now has mounts of its own, which no other process sees.
inline bool own_mount_namespace() {
  const uid_t user = ::geteuid();
  const gid_t group = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    const auto written = [](const char* file, const std::string& text) {
      std::ofstream out(file);
      return static_cast<bool>(out << text << std::flush);
    };
    // The same user and group inside as outside, so that permissions hold as they do there; a
    // process without privileges may map its group only once it gave up changing its groups.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
        !written("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") ||
        !written("/proc/self/setgroups", "deny") ||
        !written("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1"))
      return false;
  }
  // What is mounted from now on stays in this namespace.
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace kalvora::testing
