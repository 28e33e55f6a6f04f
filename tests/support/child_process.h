#pragma once
// A program a test starts, and the only process that test may signal. The process id is held
// only once the program started, and signals go to it only until it is collected: a test never
// passes kill() an id it does not hold (-1 would reach every process the user may signal, 0 the
// test's own group), nor one the system may have given to another process since. Killed and
// collected when the test lets go of it. It starts as from a login shell, whatever this test was
// started with (nohup ignores SIGHUP, some runners block signals): every signal to its default
// action, none blocked, but where the test's setup keeps one as this process has it.

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern "C" char** environ;

namespace kalvora::testing {

// This process's environment with `settings` ("NAME=value") in place of those names.
inline std::vector<std::string> environment_with(const std::vector<std::string>& settings) {
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=') + 1); };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& s : settings) replaced = replaced || name_of(*e) == name_of(s);
    if (!replaced) env.emplace_back(*e);
  }
  env.insert(env.end(), settings.begin(), settings.end());
  return env;
}

// For a setup: the child takes `signal`'s disposition from this process (an ignore the test
// sets on purpose) instead of the default action.
inline void keep_disposition(posix_spawnattr_t& attributes, int signal) {
  sigset_t to_default;
  posix_spawnattr_getsigdefault(&attributes, &to_default);
  sigdelset(&to_default, signal);
  posix_spawnattr_setsigdefault(&attributes, &to_default);
}

class ChildProcess {
 public:
  // Sets the child's descriptors and attributes before it runs; flags it sets are added to the
  // ones that reset the signals.
  using Setup = std::function<void(posix_spawn_file_actions_t&, posix_spawnattr_t&)>;

  ChildProcess(std::vector<std::string> args, std::vector<std::string> env, const Setup& setup = {}) {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&files);
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    if (setup) setup(files, attributes);
    short flags = 0;
    posix_spawnattr_getflags(&attributes, &flags);
    posix_spawnattr_setflags(&attributes, flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    auto argv = c_strings(args);
    auto envp = c_strings(env);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), envp.data()) == 0 && pid > 0) pid_ = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
  }
  ~ChildProcess() {
    if (!uncollected()) return;
    ::kill(*pid_, SIGKILL);
    ::waitpid(*pid_, nullptr, 0);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_.has_value(); }
  pid_t pid() const {
    if (!pid_) throw std::logic_error("the child never started");
    return *pid_;
  }

  // `signal` to the child, or to one thread of it; nothing once it is collected, or when it
  // never started.
  void signal(int signal) const {
    if (uncollected()) ::kill(*pid_, signal);
  }
  void signal_thread(pid_t thread, int signal) const {
    if (uncollected()) ::syscall(SYS_tgkill, *pid_, thread, signal);
  }

  // Whether it has ended (or never started), leaving it to ending() to collect.
  bool ended() const {
    if (!uncollected()) return true;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(*pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
  }

  // How it ended: "exit N", "signal N", "never started", or "still running" past `patience`.
  std::string ending(std::chrono::milliseconds patience) {
    if (!pid_) return "never started";
    for (const auto until = std::chrono::steady_clock::now() + patience; !collected_;) {
      if (::waitpid(*pid_, &status_, WNOHANG) == *pid_) collected_ = true;
      else if (std::chrono::steady_clock::now() > until) return "still running";
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status_) ? "exit " + std::to_string(WEXITSTATUS(status_))
                              : "signal " + std::to_string(WTERMSIG(status_));
  }

 private:
  static std::vector<char*> c_strings(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (auto& t : texts) list.push_back(t.data());
    list.push_back(nullptr);
    return list;
  }
  bool uncollected() const { return pid_ && !collected_; }

  std::optional<pid_t> pid_;
  bool collected_ = false;
  int status_ = 0;
};

}  // namespace kalvora::testing
