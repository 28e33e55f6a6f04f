#include "web/http/server.h"

#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <fmt/format.h>

#include "errors/stop.h"
#include "web/http/connection_hub.h"
#include "web/http/wire.h"
#include "web/process/standard_streams.h"
#include "web/process/stop_signals.h"

namespace kalvora::web {

namespace {

using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Open files kept for everything but connections: tables, assets, the log.
constexpr std::size_t files_kept_aside = 64;

// How long callbacks still computing when a stop signal comes may take to give up.
constexpr std::chrono::milliseconds stop_grace{1500};

// Connections in all: the configured cap, or what open files allow.
std::size_t connection_cap(std::size_t configured) {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return configured;
  const std::size_t allowed = files.rlim_cur > files_kept_aside * 2 ? files.rlim_cur - files_kept_aside : files.rlim_cur / 2;
  return std::min(configured, allowed);
}

Response answer_of(const Site& site, IdleRelease& release, Request&& request) {
  const auto start = Clock::now();
  Response answer;
  try {
    answer = site.handle(request);
  } catch (const std::exception& e) {
    answer = text_response(500, "Internal error");
    std::cerr << "error answering " << request.method << " " << request.path << ": " << e.what() << std::endl;
  }
  // An answer that waits is logged once it is computed, with the time it waited.
  return finished_with(std::move(answer), [method = request.method, path = request.path, start,
                                           &release](Response final) {
    // A callback may have allocated much while computing; the memory goes back once its answer
    // (and every other one) has been written.
    if (method == "POST") release.want_release();
    const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    log_line(method, path, final.status, ms);
    return final;
  });
}

}  // namespace

struct HttpServer::Engine {
  Engine(const Site& site, const ServerLimits& limits, IdleRelease& release)
      : hub(io, limits, connection_cap(limits.connection.in_all), release,
            [&site, &release](Request&& request) { return answer_of(site, release, std::move(request)); }) {}

  void accept() {
    acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (!acceptor.is_open()) return;
      if (!error) {
        hub.adopt(std::move(socket));
        return accept();
      }
      // Out of file descriptors, most likely: try again in a moment rather than spin.
      retry.expires_after(std::chrono::milliseconds(50));
      retry.async_wait([this](boost::system::error_code e) {
        if (!e) accept();
      });
    });
  }

  boost::asio::io_context io{1};
  tcp::acceptor acceptor{io};
  boost::asio::steady_timer retry{io};
  ConnectionHub hub;  // after io: its workers finish before the I/O context goes
};

PortInUse::PortInUse(int port_number)
    : std::runtime_error(fmt::format("port {} is already in use", port_number)), port(port_number) {}

HttpServer::HttpServer(const Site& site, ServerLimits limits)
    : limits_(std::move(limits)),
      release_(limits_.memory_release_quiet),
      engine_(std::make_unique<Engine>(site, limits_, release_)) {}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
  boost::system::error_code error;
  tcp::resolver resolver(engine_->io);
  const auto found = resolver.resolve(host, std::to_string(port),
                                      tcp::resolver::passive | tcp::resolver::numeric_service, error);
  if (error) throw std::runtime_error(fmt::format("cannot listen on {}:{}: {}", host, port, error.message()));
  auto& acceptor = engine_->acceptor;
  for (const auto& entry : found) {
    acceptor.open(entry.endpoint().protocol(), error);
    if (error) continue;
    // SO_REUSEADDR alone: restarting finds the port free despite closed connections
    // lingering, but a second server cannot bind it (SO_REUSEPORT would let two servers share
    // the port and split the requests between them).
    acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(entry.endpoint(), error);
    if (!error) acceptor.listen(limits_.connection.backlog, error);
    if (!error) return acceptor.local_endpoint().port();
    boost::system::error_code ignored;
    acceptor.close(ignored);
    if (error == boost::asio::error::address_in_use) throw PortInUse(port);
  }
  throw std::runtime_error(fmt::format("cannot listen on {}:{}{}", host, port,
                                       error ? ": " + error.message() : std::string()));
}

bool HttpServer::run() {
  {
    std::lock_guard lock(state_mutex_);
    if (stop_requested_) return true;
    if (!engine_->acceptor.is_open()) return false;
    engine_->hub.start_workers();
  }
  engine_->accept();
  engine_->io.run();
  return true;
}

void HttpServer::stop() {
  std::lock_guard lock(state_mutex_);
  if (std::exchange(stop_requested_, true)) return;
  // On the I/O thread, which owns the sockets; if run() has not started, it never will.
  boost::asio::post(engine_->io, [engine = engine_.get()] {
    boost::system::error_code ignored;
    engine->acceptor.close(ignored);
    engine->retry.cancel();
    engine->hub.end_all();
    engine->io.stop();
  });
}

std::size_t HttpServer::computing() const { return engine_->hub.computing(); }

void raise_open_file_limit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur >= files.rlim_max) return;
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

int serve_until_signal(HttpServer& server) {
  // Caught (again) before the server starts its workers, so they inherit the mask.
  catch_stop_signals();
  std::atomic<bool> done{false};
  bool served = true;
  std::thread serving([&] {
    served = server.run();
    done = true;
  });
  bool signalled = false;
  while (!done) {
    if (stop_signal_within(std::chrono::milliseconds(200))) {
      std::cerr << "stopping" << std::endl;
      request_stop();
      server.stop();
      signalled = true;
      break;
    }
  }
  serving.join();
  const int code = served ? 0 : 1;
  if (!signalled) return code;
  const auto until = Clock::now() + stop_grace;
  while (server.computing() > 0 && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (const std::size_t left = server.computing(); left > 0) {
    // What they would have written is staged beside the results and never replaces them.
    std::cerr << "stopped without waiting for " << left << " answer" << (left == 1 ? "" : "s")
              << " still being computed" << std::endl;
    finish_standard_error();
    std::_Exit(code);
  }
  return code;
}

}  // namespace kalvora::web
