#pragma once
// Part of a test run in a child process of its own, for what changes the whole process (its
// user, its mounts) and must not outlive that part.

#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>

#include <gtest/gtest.h>

namespace kalvora::testing {

// Runs `prepare` then `body` in a child process; the test fails when the body records a failure
// there or throws (its messages are printed by the child). False, the body not run, when
// `prepare` found the child could not be made ready; a test skips then. The child never returns
// from here: an exception let out would run the rest of the test program in it, as the user and
// with the mounts it took.
inline bool ran_in_child(const std::function<bool()>& prepare, const std::function<void()>& body) {
  constexpr int not_ready = 77;
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "no child process could be started";
    return true;
  }
  if (child == 0) {
    try {
      if (!prepare()) ::_exit(not_ready);
      body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the part run in a child process threw: " << e.what();
      ::_exit(1);
    } catch (...) {
      ADD_FAILURE() << "the part run in a child process threw something other than an exception";
      ::_exit(1);
    }
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == not_ready) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the part run in a child process failed (see above)";
  return true;
}

}  // namespace kalvora::testing
