// The tests' child processes: a program that could not be started is signalled by nobody, so a
// test whose kalvora fails to start harms no other process.
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace kalvora::testing {
namespace {

constexpr int cannot_isolate = 77;

// In a PID namespace of its own, so that a fault here reaches no process outside it: a
// bystander beside a child that never started outlives the signals and the end of that child,
// uncollected, and ends only when this process ends it. Exit status 0 when it did, 1 when
// something else killed or collected it.
int bystander_outlives_unstarted_child() {
  // The signal that ends the bystander below ends it whatever dispositions and mask this
  // process was started with.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGTERM, SIG_DFL);
  const pid_t bystander = ::fork();
  if (bystander < 0) return 2;
  if (bystander == 0) {
    for (;;) ::pause();
  }
  {
    ChildProcess never({"/nonexistent/kalvora"}, {});
    if (never.started()) return 2;
    never.signal(SIGKILL);
    never.ending(std::chrono::milliseconds(0));
  }
  ::kill(bystander, SIGTERM);
  int status = 0;
  const bool collected = ::waitpid(bystander, &status, 0) == bystander;
  return collected && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM ? 0 : 1;
}

TEST(ChildProcess, OneThatNeverStartedSignalsNobody) {
  const pid_t outer = ::fork();
  ASSERT_GE(outer, 0);
  if (outer == 0) {
    if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) ::_exit(cannot_isolate);
    // The namespace's first process, whose kill(-1, ...) would reach every other one in it.
    const pid_t first = ::fork();
    if (first < 0) ::_exit(3);
    if (first == 0) ::_exit(bystander_outlives_unstarted_child());
    int status = 0;
    ::waitpid(first, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(outer, &status, 0), outer);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == cannot_isolate) GTEST_SKIP() << "no PID namespace can be made here to run this safely";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the bystander was killed or collected by the clean-up of a child that never started";
}

}  // namespace
}  // namespace kalvora::testing
