// Ctrl-C and SIGTERM stop a serving kalvora cleanly, whichever of its threads the kernel hands
// them to: the line "stopping" and exit status 0, a run under way or not. The threads the
// numerics library starts when it loads, before main, are the ones a signal to the process can
// land on unseen; kalvora runs here as a user runs it, with a pool of such threads.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "generated_project.h"
#include "support/temp_folder.h"

namespace kalvora::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

extern "C" char** environ;

// Longer than anything here takes on a loaded machine: a bound against hanging, not a measure.
constexpr auto patience = 120s;

// What /proc says of one thread: its blocked and caught signals.
struct ThreadSignals {
  pid_t tid;
  bool blocks_both;
  bool catches_both;
};

std::uint64_t status_mask(const std::string& status, const std::string& field) {
  const std::size_t at = status.find("\n" + field + ":");
  return at == std::string::npos ? 0 : std::stoull(status.substr(at + field.size() + 2), nullptr, 16);
}

std::vector<ThreadSignals> thread_signals(pid_t pid) {
  const std::uint64_t both = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
  std::vector<ThreadSignals> threads;
  for (const auto& task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task")) {
    const std::string status = "\n" + callbacks::testing::read_file((task.path() / "status").string());
    if (status.size() == 1) continue;  // a thread that has ended since the listing
    threads.push_back({static_cast<pid_t>(std::stol(task.path().filename().string())),
                       (status_mask(status, "SigBlk") & both) == both, (status_mask(status, "SigCgt") & both) == both});
  }
  return threads;
}

// A thread of `pid` other than its first that leaves the stop signals unblocked.
std::optional<pid_t> unblocking_thread(pid_t pid) {
  for (const ThreadSignals& t : thread_signals(pid))
    if (t.tid != pid && !t.blocks_both) return t.tid;
  return std::nullopt;
}

// The server's own line saying that it stops, which may follow a progress line left open.
bool says_stopping(const std::string& log) {
  const std::string callback_line_end = "the server is ";
  for (std::size_t at = log.find("stopping\n"); at != std::string::npos; at = log.find("stopping\n", at + 1))
    if (at < callback_line_end.size() || log.compare(at - callback_line_end.size(), callback_line_end.size(), callback_line_end) != 0)
      return true;
  return false;
}

// kalvora serving a project, its output (both streams) kept in a file.
class Served {
 public:
  Served(const std::string& paths, const fs::path& log) : log_(log) {
    std::vector<std::string> args{KALVORA_EXE, "serve", "--paths", paths, "--port", "0"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (!std::string_view(*e).starts_with("OPENBLAS_NUM_THREADS=")) env.emplace_back(*e);
    // A pool of the numerics library's threads on any machine, a small one too.
    env.emplace_back("OPENBLAS_NUM_THREADS=4");
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    const auto c_strings = [](std::vector<std::string>& texts) {
      std::vector<char*> list;
      for (auto& t : texts) list.push_back(t.data());
      list.push_back(nullptr);
      return list;
    };
    auto argv = c_strings(args);
    auto envp = c_strings(env);
    const int spawned = ::posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) pid_ = -1;
  }
  ~Served() {
    if (!ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  pid_t pid() const { return pid_; }
  // Whether it has ended, leaving it to ending() to collect.
  bool ended() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
  }
  std::string log() const { return callbacks::testing::read_file(log_.string()); }

  // Whether its output says `text`, waited for until it does or the process ends.
  bool says(const std::string& text) const {
    for (const auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;) {
      if (log().find(text) != std::string::npos) return true;
      if (ended()) return false;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  // The port once it listens; 0 when it ended or did not listen in time. The line is written
  // in pieces: it is read once whole.
  int port() const {
    const std::string said = "serving on http://127.0.0.1:";
    if (!says("(Ctrl-C stops)\n")) return 0;
    const std::string text = log();
    return std::stoi(text.substr(text.find(said) + said.size()));
  }

  // How it ended: "exit N", "signal N", or "still running" past the patience.
  std::string ending() {
    int status = 0;
    for (const auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status));
      }
      std::this_thread::sleep_for(10ms);
    }
    return "still running";
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  bool ended_ = false;
};

Json value_of(const char* id, const char* property, Json value) {
  return {{"id", id}, {"property", property}, {"value", std::move(value)}};
}

// The page's first request: the sources' list, which preprocesses them.
std::string first_load(const std::string& paths) {
  return Json{{"output",
               "..preprocess-source-dropdown.options...preprocess-source-dropdown.value..."
               "loading-output-preprocess-distribution.children.."},
              {"inputs", {value_of("Paths", "data", paths)}},
              {"changedPropIds", Json::array()}}
      .dump();
}

// A press of the clustering's run button for the source Protein.
std::string clustering_press(const std::string& paths) {
  return Json{{"output",
               "..feature-clustering-inter.data...clustering-figure-source.options...clustering-figure-source.value..."
               "loading-output-feature-clustering.children.."},
              {"inputs",
               {value_of("run-feature-clustering-button", "n_clicks", 1),
                value_of("clustering-source-dropdown", "options", Json::parse(R"([{"label":"Protein","value":"Protein"}])"))}},
              {"state",
               {value_of("clustering-number-input", "value", 4), value_of("clustering-source-dropdown", "value", {"Protein"}),
                value_of("clustering-phenotype-dropdown", "value", "Pathological_Status"), value_of("Paths", "data", paths)}},
              {"changedPropIds", {"run-feature-clustering-button.n_clicks"}}}
      .dump();
}

class StopSignals : public callbacks::testing::TempFolderTest {
 protected:
  // A project whose clustering runs a while: Ward's method over 6,000 features.
  std::string project() { return bench::write_generated_project(dir_ / "project", 40, 6000); }
};

// No thread of a serving kalvora leaves the stop signals to their default action, which would
// end the process on the spot: each blocks them or has them caught.
TEST_F(StopSignals, NoThreadLeavesThemToTheDefaultAction) {
  Served kalvora(project(), dir_ / "log.txt");
  ASSERT_NE(kalvora.port(), 0) << kalvora.log();
  const auto threads = thread_signals(kalvora.pid());
  for (const ThreadSignals& t : threads)
    EXPECT_TRUE(t.blocks_both || t.catches_both) << "thread " << t.tid << " of " << threads.size();
  ASSERT_TRUE(unblocking_thread(kalvora.pid())) << "the numerics library started no thread of its own";
  ::kill(kalvora.pid(), SIGINT);
  EXPECT_EQ(kalvora.ending(), "exit 0") << kalvora.log();
  EXPECT_TRUE(says_stopping(kalvora.log())) << kalvora.log();
}

// A signal sent to one thread that does not block it (as the kernel may choose for a signal to
// the process), or to the process while a run computes, ends in the same clean stop.
TEST_F(StopSignals, WhicheverThreadTakesThemTheServerStopsCleanly) {
  const std::string paths = project();
  struct Case {
    const char* name;
    int signal;
    bool to_a_thread;
    bool during_a_run;
  };
  const Case cases[] = {{"SIGINT to a thread, idle", SIGINT, true, false},
                        {"SIGTERM to a thread, during a run", SIGTERM, true, true},
                        {"SIGTERM to the process, during a run", SIGTERM, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Served kalvora(paths, dir_ / "log.txt");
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
    const auto thread = unblocking_thread(kalvora.pid());
    ASSERT_TRUE(thread);
    if (c.to_a_thread)
      ::syscall(SYS_tgkill, kalvora.pid(), *thread, c.signal);
    else
      ::kill(kalvora.pid(), c.signal);
    EXPECT_EQ(kalvora.ending(), "exit 0") << kalvora.log();
    const std::string log = kalvora.log();
    EXPECT_TRUE(says_stopping(log)) << log;
    // Whether the run had its answer written before the stop closed its connection depends on
    // how far it got on this machine: only its end is waited for.
    if (c.during_a_run) pressed.wait();
  }
}

}  // namespace
}  // namespace kalvora::app
