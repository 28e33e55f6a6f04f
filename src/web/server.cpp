#include "web/server.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <iostream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>
#include <pthread.h>

namespace kalvora::web {

namespace {

Request request_of(const httplib::Request& in) {
  Request out{in.method, in.path, in.body, {}};
  for (const auto& [name, value] : in.headers) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    out.headers.emplace(std::move(lower), value);
  }
  return out;
}

void fill(httplib::Response& out, const Response& in) {
  out.status = in.status;
  for (const auto& [name, value] : in.headers) out.set_header(name, value);
  if (!in.body.empty() || !in.content_type.empty()) out.set_content(in.body, in.content_type);
}

}  // namespace

HttpServer::HttpServer(const DashHandler& handler, int threads) : server_(std::make_unique<httplib::Server>()) {
  const int workers = threads > 0 ? threads : std::max(16, 2 * static_cast<int>(std::thread::hardware_concurrency()));
  server_->new_task_queue = [workers] { return new httplib::ThreadPool(static_cast<size_t>(workers)); };
  // A callback may compute for many minutes; the browser waits for it, and so do we.
  server_->set_read_timeout(24 * 3600);
  server_->set_write_timeout(24 * 3600);
  auto serve = [&handler](const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    Response answer;
    try {
      answer = handler.handle(request_of(req));
    } catch (const std::exception& e) {
      answer = text_response(500, "Internal error");
      std::cerr << "error answering " << req.method << " " << req.path << ": " << e.what() << std::endl;
    }
    fill(res, answer);
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::cerr << fmt::format("{} {} {} {:.0f} ms\n", req.method, req.path, answer.status, ms) << std::flush;
  };
  server_->Get(".*", serve);
  server_->Post(".*", serve);
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
  const int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound < 0) throw std::runtime_error(fmt::format("cannot listen on {}:{}", host, port));
  return bound;
}

bool HttpServer::run() { return server_->listen_after_bind(); }

void HttpServer::stop() { server_->stop(); }

int serve_until_signal(HttpServer& server) {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before the server starts its workers, so they inherit the mask and only this
  // thread ever sees the signal.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::atomic<bool> done{false};
  bool served = true;
  std::thread worker([&] {
    served = server.run();
    done = true;
  });
  const timespec tick{0, 200'000'000};
  while (!done) {
    if (sigtimedwait(&stop_signals, nullptr, &tick) > 0) {
      std::cerr << "stopping" << std::endl;
      server.stop();
      break;
    }
  }
  worker.join();
  return served ? 0 : 1;
}

}  // namespace kalvora::web
