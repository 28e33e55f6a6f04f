#pragma once
// Work measured in a process of its own: the child's peak RSS is that work's alone (on top of
// the little the parent held when it forked), which no counter of a process that has run other
// benchmarks can tell. Fork before the program starts any thread: a child inherits a thread
// pool without its threads.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include <fmt/format.h>

namespace kalvora::bench {

struct ChildRun {
  double seconds = NAN;  // NaN when the work failed
  double peak_rss_mib = NAN;
};

// Runs `work` in a forked child: its wall time and the child's peak RSS. What the work throws
// is printed on stderr, and the time is then NaN.
template <class Work>
ChildRun in_child(const Work& work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    throw std::runtime_error("fork");
  }
  if (pid == 0) {
    close(pipe_fds[0]);
    double seconds = NAN;
    try {
      const auto start = std::chrono::steady_clock::now();
      work();
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (const std::exception& e) {
      fmt::print(stderr, "{}\n", e.what());
    }
    _exit(write(pipe_fds[1], &seconds, sizeof seconds) == sizeof seconds ? 0 : 1);
  }
  close(pipe_fds[1]);
  ChildRun run;
  if (read(pipe_fds[0], &run.seconds, sizeof run.seconds) != sizeof run.seconds) run.seconds = NAN;
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

}  // namespace kalvora::bench
