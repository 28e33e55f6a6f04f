#pragma once
// HTTP for a Site, event-driven (Boost.Asio, Beast's parser): one I/O thread reads
// requests and writes answers for every connection, and a pool of workers computes the
// answers, so the page's concurrent callbacks run in parallel with no time limit on computing
// one. A connection holds no thread while it waits on its client, so slow or idle clients
// cannot keep a normal request waiting: they cost a file descriptor and their buffers, bounded
// by the deadlines and caps of limits.h. One log line a request.

#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "web/http/limits.h"
#include "web/http/site.h"
#include "web/process/memory.h"

namespace kalvora::web {

// Another program (or another Kalvora) already listens on the port.
struct PortInUse : std::runtime_error {
  explicit PortInUse(int port);
  int port;
};

class HttpServer {
 public:
  explicit HttpServer(const Site& site, ServerLimits limits = {});
  // Waits for the answers being computed.
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address; port 0 picks a free port. Returns the port; throws PortInUse when the
  // port is taken (no second server may share it), std::runtime_error for other failures.
  int bind(const std::string& host, int port);
  // Serves until stop(); returns false when the server could not serve (not bound), true at
  // once when stop() came first. The workers start here and inherit this thread's signal mask.
  bool run();
  // Safe from any thread, at any time, more than once. Closes every connection; answers still
  // being computed are dropped when they come.
  void stop();
  // Answers being computed now.
  std::size_t computing() const;
  // How many times free memory went back to the system after callbacks.
  std::size_t memory_releases() const { return release_.releases(); }

 private:
  struct Engine;
  ServerLimits limits_;
  IdleRelease release_;
  std::unique_ptr<Engine> engine_;
  std::mutex state_mutex_;
  bool stop_requested_ = false;
};

// Raises the process's soft limit of open files to its hard limit: each connection holds one.
void raise_open_file_limit();

// Serves until SIGINT or SIGTERM arrives, then asks every long loop to stop (errors/stop.h),
// stops the server and returns 0 (1 when serving failed). Callbacks still computing get a
// moment to give up; the process ends without waiting for one that does not, so a signal
// always ends it within two seconds. A signal that came before serving starts stops it at
// once. Call catch_stop_signals() (web/process/stop_signals.h) before any other thread starts.
int serve_until_signal(HttpServer& server);

}  // namespace kalvora::web
