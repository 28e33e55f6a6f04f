#pragma once
// Running part of a test as a user the file permissions hold for. Root ignores them (a folder
// made read-only stays writable to it), so as root the child process hands the tree it works
// in to "nobody" and takes that identity before it runs the body.

#include <filesystem>
#include <functional>

#include <grp.h>
#include <unistd.h>

#include "support/in_child.h"

namespace kalvora::callbacks::testing {

inline void hand_over(const std::filesystem::path& tree, uid_t user, gid_t group) {
  ::lchown(tree.c_str(), user, group);
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(tree, error), end; !error && it != end; it.increment(error))
    ::lchown(it->path().c_str(), user, group);
}

// Runs `body` in a child process without the right to override permissions, on `tree`; the
// test fails when the body records a failure there (its messages are printed by the child).
inline void run_unprivileged(const std::filesystem::path& tree, const std::function<void()>& body) {
  kalvora::testing::ran_in_child(
      [&] {
        if (::geteuid() == 0) {
          constexpr uid_t nobody = 65534;
          hand_over(tree, nobody, nobody);
          if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(3);
        }
        return true;
      },
      body);
}

}  // namespace kalvora::callbacks::testing
