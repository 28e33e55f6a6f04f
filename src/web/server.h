#pragma once
// HTTP for a DashHandler, on cpp-httplib: a pool of worker threads so the page's concurrent
// callbacks run in parallel, no timeout on computing an answer, one log line a request.
//
// Slow and idle clients: a connection holds a worker from its first byte to its close, so the
// time it may hold one without sending a request is bounded (ConnectionLimits: 5 s idle, 10 s
// for a whole header), and the pool is sized well above what a page needs (a browser keeps
// up to six connections per page): 64 workers by default. A few dozen clients that open
// connections and send nothing, or half a header, then leave room for the page; waiting
// workers cost no processor time and, with malloc arenas capped (memory.h), little memory.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "web/connection.h"
#include "web/dash_handler.h"
#include "web/memory.h"

namespace httplib {
class Server;
}

namespace kalvora::web {

struct ServerLimits {
  int threads = 64;
  std::size_t max_body_bytes = std::size_t{64} << 20;  // larger request bodies are answered 413
  ConnectionLimits connection;                         // header cap (431) and timeouts
  // How long the server stays without requests before it gives free memory back after
  // callbacks: long enough to span the gap between presses of a run, short enough that an
  // idle server soon shrinks.
  std::chrono::milliseconds memory_release_quiet{1500};
};

// Another program (or another Kalvora) already listens on the port.
struct PortInUse : std::runtime_error {
  explicit PortInUse(int port);
  int port;
};

class HttpServer {
 public:
  explicit HttpServer(const DashHandler& handler, ServerLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address; port 0 picks a free port. Returns the port; throws PortInUse when the
  // port is taken (no second server may share it), std::runtime_error for other failures.
  int bind(const std::string& host, int port);
  // Serves until stop(); returns false when the server could not serve, true at once when
  // stop() came first.
  bool run();
  // Safe from any thread, at any time, more than once.
  void stop();
  // How many times free memory went back to the system after callbacks.
  std::size_t memory_releases() const { return release_.releases(); }

 private:
  ServerLimits limits_;
  IdleRelease release_;
  std::unique_ptr<httplib::Server> server_;
  std::mutex state_mutex_;
  bool stop_requested_ = false;
  std::atomic<bool> running_{false};
};

// Serves until SIGINT or SIGTERM arrives, then stops and returns 0 (1 when serving failed).
// Call before any other thread starts: the signals are blocked for every thread and awaited.
int serve_until_signal(HttpServer& server);

}  // namespace kalvora::web
