#pragma once
// kalvora serving a generated project, started as a user starts it, for the tests of how it
// lives and stops: its port read from the system (its output may be gone), the page's first
// request, and a press of a run that lasts.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "generated_project.h"

#include "support/child_process.h"
#include "support/temp_folder.h"

namespace kalvora::app::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using kalvora::testing::ChildProcess;

// Longer than anything here takes on a loaded machine: a bound against hanging, not a measure.
constexpr auto patience = std::chrono::milliseconds(120s);

// The TCP port `pid` listens on; 0 while it listens on none.
inline int listening_port(pid_t pid) {
  const fs::path proc = fs::path("/proc") / std::to_string(pid);
  std::set<std::string> sockets;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator(proc / "fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (!error && target.starts_with("socket:[")) sockets.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream tcp(proc / "net" / "tcp");
  std::string line;
  std::getline(tcp, line);  // the column names
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (state == "0A" && sockets.count(inode)) return std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
  }
  return 0;
}

// The output (both streams) into `log`.
inline ChildProcess::Setup output_to(const fs::path& log) {
  return [log](posix_spawn_file_actions_t& files, posix_spawnattr_t&) {
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
  };
}

// Both output streams into the write end of `pipe_fds`.
inline ChildProcess::Setup output_to_pipe(const int (&pipe_fds)[2]) {
  return [&pipe_fds](posix_spawn_file_actions_t& files, posix_spawnattr_t&) {
    posix_spawn_file_actions_adddup2(&files, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&files, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&files, pipe_fds[0]);
  };
}

// While it lives, the calling thread, and so a program it starts, may run on every CPU the
// system lets it have, whatever CPUs the tests were bound to (taskset -c 0): the numerics library
// starts its pool of threads only for the CPUs its process may use beyond the first.
class OnEveryCpu {
 public:
  OnEveryCpu() {
    if (::sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    cpu_set_t every;
    CPU_ZERO(&every);
    for (long cpu = 0, cpus = ::sysconf(_SC_NPROCESSORS_CONF); cpu < cpus && cpu < CPU_SETSIZE; ++cpu)
      CPU_SET(static_cast<int>(cpu), &every);
    widened_ = ::sched_setaffinity(0, sizeof every, &every) == 0;
  }
  ~OnEveryCpu() {
    if (widened_) ::sched_setaffinity(0, sizeof before_, &before_);
  }
  OnEveryCpu(const OnEveryCpu&) = delete;
  OnEveryCpu& operator=(const OnEveryCpu&) = delete;

 private:
  cpu_set_t before_{};
  bool widened_ = false;
};

// `kalvora serve` of a project on a port of its choosing, with a pool of the numerics library's
// threads on any machine, a small one too, and one whose tests were bound to a single CPU (where
// that library starts threads of its own).
class Served {
 public:
  // `program` a build of kalvora (kalvora_gated), given `env` besides.
  Served(const std::string& paths, const ChildProcess::Setup& output, const char* program = KALVORA_EXE,
         const std::vector<std::string>& env = {})
      : child_(started(paths, output, program, env)) {}

  ChildProcess& process() { return child_; }
  const ChildProcess& process() const { return child_; }

  // The port once it listens; 0 when it ended first or did not listen in time.
  int port() const {
    if (!child_.started()) return 0;
    for (const auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;) {
      if (const int port = listening_port(child_.pid())) return port;
      if (child_.ended()) return 0;
      std::this_thread::sleep_for(5ms);
    }
    return 0;
  }

 private:
  static ChildProcess started(const std::string& paths, const ChildProcess::Setup& output, const char* program,
                              std::vector<std::string> env) {
    const OnEveryCpu every_cpu;
    env.push_back("OPENBLAS_NUM_THREADS=4");
    return ChildProcess({program, "serve", "--paths", paths, "--port", "0"}, kalvora::testing::environment_with(env),
                        output);
  }

  ChildProcess child_;
};

inline Json value_of(const char* id, const char* property, Json value) {
  return {{"id", id}, {"property", property}, {"value", std::move(value)}};
}

// The page's first request: the sources' list, which preprocesses them.
inline std::string first_load(const std::string& paths) {
  return Json{{"output",
               "..preprocess-source-dropdown.options...preprocess-source-dropdown.value..."
               "loading-output-preprocess-distribution.children.."},
              {"inputs", {value_of("Paths", "data", paths), value_of("preprocess-button", "n_clicks", 0)}},
              {"state", {value_of("preprocess-source-dropdown", "value", "NA")}},
              {"changedPropIds", Json::array()}}
      .dump();
}

// A call of the clustering's run for the source Protein, made by `trigger`: a press of its button
// (the default), or another change the run follows ("clustering-source-dropdown.options").
inline std::string clustering_call(const std::string& paths,
                                   const std::string& trigger = "run-feature-clustering-button.n_clicks") {
  return Json{{"output",
               "..feature-clustering-inter.data...clustering-figure-source.options...clustering-figure-source.value..."
               "loading-output-feature-clustering.children.."},
              {"inputs",
               {value_of("run-feature-clustering-button", "n_clicks", 1),
                value_of("clustering-source-dropdown", "options", Json::parse(R"([{"label":"Protein","value":"Protein"}])"))}},
              {"state",
               {value_of("clustering-number-input", "value", 4), value_of("clustering-source-dropdown", "value", {"Protein"}),
                value_of("clustering-phenotype-dropdown", "value", "Pathological_Status"), value_of("Paths", "data", paths)}},
              {"changedPropIds", {trigger}}}
      .dump();
}
inline std::string clustering_press(const std::string& paths) { return clustering_call(paths); }

// A press of the principal components' run button for the source Protein.
inline std::string decomposition_press(const std::string& paths) {
  const Json protein = Json::parse(R"([{"label":"Protein","value":"Protein"}])");
  return Json{{"output", "..decomposition-inter.data...loading-output-decomposition.children.."},
              {"inputs",
               {value_of("run-decomposition-button", "n_clicks", 1), value_of("preprocess-source-dropdown", "options", protein),
                value_of("decomposition-data-source-dropdown", "options", protein)}},
              {"state",
               {value_of("decomposition-data-source-dropdown", "value", {"Protein"}),
                value_of("decomposition-method-dropdown", "value", "PCA"), value_of("Paths", "data", paths)}},
              {"changedPropIds", {"run-decomposition-button.n_clicks"}}}
      .dump();
}

// kalvora_gated serving a generated project of 12 samples by 40 features written in `folder`, its
// gates in folder/gates and both its output streams in `log`. `ready()` once the page's first call
// has preprocessed the project.
class GatedProject {
 public:
  GatedProject(const fs::path& folder, const fs::path& log)
      : paths_(bench::write_generated_project(folder, 12, 40)),
        gates_((fs::create_directories(folder / "gates"), folder / "gates")),
        kalvora_(paths_, output_to(log), KALVORA_GATED, {"KALVORA_TEST_GATE=" + gates_.string()}),
        port_(kalvora_.port()) {}

  const std::string& paths() const { return paths_; }
  int port() const { return port_; }
  Served& kalvora() { return kalvora_; }

  bool ready() const {
    if (port_ == 0) return false;
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(patience);
    const auto loaded = client.Post("/_dash-update-component", first_load(paths_), "application/json");
    return loaded && loaded->status == 200;
  }

  // A press of the clustering made on a thread of its own, held while the run writes its tables:
  // its answer's status once let_through() has opened the gate. Check held() before going on.
  std::future<int> held_clustering_press() {
    std::ofstream(gates_ / "clustering") << "_feature_clustering.txt\n";
    auto pressed = std::async(std::launch::async, [this] {
      httplib::Client presser("127.0.0.1", port_);
      presser.set_read_timeout(patience);
      const auto answer = presser.Post("/_dash-update-component", clustering_press(paths_), "application/json");
      return answer ? answer->status : 0;
    });
    for (int i = 0; i < 12000 && !held(); ++i) std::this_thread::sleep_for(10ms);
    return pressed;
  }
  bool held() const { return fs::exists(gates_ / "clustering.held"); }
  void let_through() const { fs::remove(gates_ / "clustering"); }

 private:
  std::string paths_;
  fs::path gates_;
  Served kalvora_;
  int port_;
};

// A callback request as it travels, whole.
inline std::string post(const std::string& body) {
  return "POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The annotation card's source list, filled from the sources' list: a callback that reads nothing.
inline std::string cheap_callback() {
  const Json sources = Json::parse(R"([{"label":"Protein","value":"Protein"}])");
  return Json{{"output", "..annotation-source-dropdown.options...annotation-source-dropdown.value.."},
              {"inputs", {value_of("preprocess-source-dropdown", "options", sources)}},
              {"changedPropIds", {"preprocess-source-dropdown.options"}}}
      .dump();
}

// "HTTP/1.1 200 OK": the status line of an answer.
inline std::string status_of(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

}  // namespace kalvora::app::testing
