// Ctrl-C, SIGTERM and a hangup stop a serving kalvora cleanly, whichever of its threads the
// kernel hands them to: the line "stopping" and exit status 0, a run under way or not. The
// threads the numerics library starts when it loads, before main, are the ones a signal to the
// process can land on unseen; kalvora runs here as a user runs it, with a pool of such threads
// where its numerics library starts them (its OpenMP and serial builds start none at load, nor
// does any build in a process that may use a single CPU).
#include <sched.h>
#include <signal.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "generated_project.h"
#include "served_kalvora.h"

namespace kalvora::app {
namespace {

using namespace testing;

// What /proc says of one thread: its blocked and caught signals.
struct ThreadSignals {
  pid_t tid;
  bool blocks_all;
  bool catches_all;
};

std::uint64_t status_mask(const std::string& status, const std::string& field) {
  const std::size_t at = status.find("\n" + field + ":");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + field.size() + 2), nullptr, 16);
}

std::vector<ThreadSignals> thread_signals(pid_t pid) {
  std::uint64_t all = 0;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) all |= 1ULL << (signal - 1);
  std::vector<ThreadSignals> threads;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task")) {
    const std::string status = "\n" + callbacks::testing::read_file((task.path() / "status").string());
    if (status.size() == 1) continue;  // a thread that has ended since the listing
    threads.push_back({static_cast<pid_t>(std::stol(task.path().filename().string())),
                       (status_mask(status, "SigBlk") & all) == all, (status_mask(status, "SigCgt") & all) == all});
  }
  return threads;
}

// A thread of `pid` other than its first that leaves the stop signals unblocked.
std::optional<pid_t> unblocking_thread(pid_t pid) {
  for (const ThreadSignals& t : thread_signals(pid))
    if (t.tid != pid && !t.blocks_all) return t.tid;
  return std::nullopt;
}

// Why `pid` has no thread but its own: its numerics library starts one per CPU the process may
// use beyond the first, and then only in its own threads' builds.
std::string why_no_library_thread(pid_t pid) {
  cpu_set_t cpus;
  if (::sched_getaffinity(pid, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) == 1)
    return "kalvora may use a single CPU here, even given every CPU the system lets it have, so its numerics library "
           "starts no thread of its own: no thread but kalvora's own, which block the signals, to hand them to";
  return "this build's numerics library starts no thread of its own when it loads (an OpenMP or serial build): no "
         "thread but kalvora's own, which block the signals, to hand them to";
}

// The server's own line saying that it stops, which may follow a progress line left open.
bool says_stopping(const std::string& log) {
  const std::string callback_line_end = "the server is ";
  for (std::size_t at = log.find("stopping\n"); at != std::string::npos; at = log.find("stopping\n", at + 1))
    if (at < callback_line_end.size() || log.compare(at - callback_line_end.size(), callback_line_end.size(), callback_line_end) != 0)
      return true;
  return false;
}

// kalvora serving, its output (both streams) kept in a file.
class Logged : public Served {
 public:
  Logged(const std::string& paths, const fs::path& log) : Served(paths, output_to(log)), log_(log) {}

  std::string log() const { return callbacks::testing::read_file(log_.string()); }

  // Whether its output says `text`, waited for until it does or the process ends.
  bool says(const std::string& text) const {
    for (const auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;) {
      if (log().find(text) != std::string::npos) return true;
      if (process().ended()) return false;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

 private:
  fs::path log_;
};

class StopSignals : public callbacks::testing::TempFolderTest {
 protected:
  // A project whose clustering runs a while: Ward's method over 6,000 features.
  std::string project() { return bench::write_generated_project(dir_ / "project", 40, 6000); }

  struct Case {
    const char* name;
    int signal;
    bool during_a_run;
  };

  // Serves the project, runs the clustering when the case says so, sends the case's signal with
  // `send` (false when it found nowhere to send it) once the run computes, or once the page has
  // loaded, and expects the clean stop.
  template <class Send>
  void stops_cleanly(const std::string& paths, const Case& c, const Send& send) {
    SCOPED_TRACE(c.name);
    Logged kalvora(paths, dir_ / "log.txt");
    const int port = kalvora.port();
    ASSERT_NE(port, 0) << kalvora.log();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(patience);
    const auto loaded = client.Post("/_dash-update-component", first_load(paths), "application/json");
    ASSERT_TRUE(loaded && loaded->status == 200) << kalvora.log();
    std::future<httplib::Result> pressed;
    if (c.during_a_run) {
      pressed = std::async(std::launch::async, [&] {
        return client.Post("/_dash-update-component", clustering_press(paths), "application/json");
      });
      // Its progress line is its first word: the signal comes while it computes.
      ASSERT_TRUE(kalvora.says("Feature clustering:")) << kalvora.log();
    }
    if (!send(kalvora.process(), c.signal)) {
      ADD_FAILURE() << "the signal found no thread to go to";
      return;
    }
    EXPECT_EQ(kalvora.process().ending(patience), "exit 0") << kalvora.log();
    const std::string log = kalvora.log();
    EXPECT_TRUE(says_stopping(log)) << log;
    // Whether the run had its answer written before the stop closed its connection depends on
    // how far it got on this machine: only its end is waited for.
    if (c.during_a_run) pressed.wait();
  }
};

// No thread of a serving kalvora leaves the stop signals to their default action, which would
// end the process on the spot: each blocks them or has them caught.
TEST_F(StopSignals, NoThreadLeavesThemToTheDefaultAction) {
  Logged kalvora(project(), dir_ / "log.txt");
  ASSERT_NE(kalvora.port(), 0) << kalvora.log();
  const pid_t pid = kalvora.process().pid();
  const auto threads = thread_signals(pid);
  for (const ThreadSignals& t : threads)
    EXPECT_TRUE(t.blocks_all || t.catches_all) << "thread " << t.tid << " of " << threads.size();
  kalvora.process().signal(SIGINT);
  EXPECT_EQ(kalvora.process().ending(patience), "exit 0") << kalvora.log();
  EXPECT_TRUE(says_stopping(kalvora.log())) << kalvora.log();
}

// A signal to the process, as Ctrl-C, kill, a service manager or a closing terminal send it.
TEST_F(StopSignals, OneToTheProcessStopsItCleanly) {
  const std::string paths = project();
  const Case cases[] = {{"SIGTERM, during a run", SIGTERM, true}, {"SIGHUP, during a run", SIGHUP, true}};
  for (const Case& c : cases)
    stops_cleanly(paths, c, [](const ChildProcess& kalvora, int signal) {
      kalvora.signal(signal);
      return true;
    });
}

// A signal sent to one thread that does not block it, as the kernel may choose for a signal to
// the process, ends in the same clean stop.
TEST_F(StopSignals, WhicheverThreadTakesThemTheServerStopsCleanly) {
  const std::string paths = project();
  {
    Logged kalvora(paths, dir_ / "log.txt");
    ASSERT_NE(kalvora.port(), 0) << kalvora.log();
    if (!unblocking_thread(kalvora.process().pid())) GTEST_SKIP() << why_no_library_thread(kalvora.process().pid());
  }
  const Case cases[] = {{"SIGINT to a thread, idle", SIGINT, false},
                        {"SIGTERM to a thread, during a run", SIGTERM, true},
                        {"SIGHUP to a thread, idle", SIGHUP, false}};
  for (const Case& c : cases)
    stops_cleanly(paths, c, [](const ChildProcess& kalvora, int signal) {
      const auto thread = unblocking_thread(kalvora.pid());
      if (thread) kalvora.signal_thread(*thread, signal);
      return thread.has_value();
    });
}

}  // namespace
}  // namespace kalvora::app
