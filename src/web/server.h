#pragma once
// HTTP for a DashHandler, on cpp-httplib: a pool of worker threads so the page's concurrent
// callbacks run in parallel, no timeout cutting a long callback short, one log line a request.

#include <memory>
#include <string>

#include "web/dash_handler.h"

namespace httplib {
class Server;
}

namespace kalvora::web {

class HttpServer {
 public:
  // `threads` 0 means max(16, 2 x cores): browsers hold up to six keep-alive connections per
  // page, each occupying a worker, and callbacks still need free workers beside them.
  explicit HttpServer(const DashHandler& handler, int threads = 0);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds the address; port 0 picks a free port. Returns the port; throws when binding fails.
  int bind(const std::string& host, int port);
  // Serves until stop(); returns false when the server could not serve.
  bool run();
  // Safe from any thread.
  void stop();

 private:
  std::unique_ptr<httplib::Server> server_;
};

// Serves until SIGINT or SIGTERM arrives, then stops and returns 0 (1 when serving failed).
// Call before any other thread starts: the signals are blocked for every thread and awaited.
int serve_until_signal(HttpServer& server);

}  // namespace kalvora::web
