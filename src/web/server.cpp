#include "web/server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <iostream>
#include <thread>
#include <utility>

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

void fill(httplib::Response& out, Response&& in) {
  out.status = in.status;
  for (const auto& [name, value] : in.headers) {
    out.headers.erase(name);  // the server's defaults give way to the handler's
    out.set_header(name, value);
  }
  if (in.body.empty()) {
    if (!in.content_type.empty()) out.set_header("Content-Type", in.content_type);
    return;
  }
  // Given as a provider of known length, the body goes out as it is: a plain body of a text
  // type cpp-httplib would compress on its own, with brotli at its slowest setting.
  auto body = std::make_shared<std::string>(std::move(in.body));
  out.set_content_provider(body->size(), in.content_type,
                           [body](size_t offset, size_t length, httplib::DataSink& sink) {
                             return sink.write(body->data() + offset, length);
                           });
}

// The path as it may be printed: control characters (a decoded %00, a line break) as \xNN.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) out += c < 0x20 || c == 0x7f ? fmt::format("\\x{:02x}", c) : std::string(1, c);
  return out;
}

void log_line(const std::string& method, const std::string& path, int status, double ms) {
  std::cerr << fmt::format("{} {} {} {:.0f} ms\n", method.empty() ? "-" : printable(method),
                           path.empty() ? "-" : printable(path), status, ms)
            << std::flush;
}

// The bodies of the answers cpp-httplib gives itself, before any handler runs.
std::string own_error_text(int status) {
  switch (status) {
    case 413: return "The request body is larger than this server accepts (see --max-request-mb).";
    case 414: return "The request address is too long.";
    default: return "Bad request.";
  }
}

// cpp-httplib's server with each connection read by ConnectionStream.
class Listener : public httplib::Server {
 public:
  Listener(const ConnectionLimits& limits, IdleRelease& release) : limits_(limits), release_(release) {}

 private:
  bool process_and_close_socket(socket_t sock) override {
    ConnectionStream stream(sock, limits_, [this] { return svr_sock_ == INVALID_SOCKET; });
    bool ok = true;
    for (std::size_t served = 0; ok && served < limits_.max_requests; ++served) {
      const auto head = stream.await_head();
      if (head == ConnectionStream::Head::too_large) {
        refuse_large_header(stream);
        break;
      }
      if (head != ConnectionStream::Head::complete) break;
      bool closed = false;
      {
        const auto busy = release_.busy();
        ok = process_request(stream, served + 1 == limits_.max_requests, closed, nullptr);
      }
      if (closed) break;
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }

  static void refuse_large_header(ConnectionStream& stream) {
    const std::string body = "The request header is larger than this server accepts.";
    std::string answer = "HTTP/1.1 431 Request Header Fields Too Large\r\n";
    for (const auto& [name, value] : security_headers()) answer += name + ": " + value + "\r\n";
    answer += fmt::format("Content-Type: text/plain; charset=utf-8\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                          body.size(), body);
    stream.write(answer.data(), answer.size());
    stream.finish_unread(std::chrono::seconds(2));
    log_line({}, {}, 431, 0);
  }

  const ConnectionLimits& limits_;
  IdleRelease& release_;
};

}  // namespace

PortInUse::PortInUse(int port_number)
    : std::runtime_error(fmt::format("port {} is already in use", port_number)), port(port_number) {}

HttpServer::HttpServer(const DashHandler& handler, ServerLimits limits)
    : limits_(std::move(limits)),
      release_(limits_.memory_release_quiet),
      server_(std::make_unique<Listener>(limits_.connection, release_)) {
  const auto workers = static_cast<size_t>(std::max(1, limits_.threads));
  server_->new_task_queue = [workers] { return new httplib::ThreadPool(workers); };
  // SO_REUSEADDR alone: restarting finds the port free despite closed connections lingering,
  // but a second server cannot bind it (cpp-httplib's default adds SO_REUSEPORT, which lets
  // two servers share the port and split the requests between them).
  // TCP_NODELAY, inherited by every accepted connection: an answer goes out in more than one
  // write (head, then body), and with Nagle's rule the body waits for the client's delayed
  // acknowledgement, some 40 ms per request on a kept-alive connection.
  server_->set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  server_->set_payload_max_length(limits_.max_body_bytes);
  // Only what the Keep-Alive header announces; ConnectionStream enforces the limits.
  server_->set_keep_alive_timeout(
      std::max<time_t>(1, std::chrono::duration_cast<std::chrono::seconds>(limits_.connection.idle).count()));
  server_->set_keep_alive_max_count(limits_.connection.max_requests);
  httplib::Headers security;
  for (const auto& [name, value] : security_headers()) security.emplace(name, value);
  server_->set_default_headers(std::move(security));
  server_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // Answers with a content type are the handler's own; the others are cpp-httplib's
        // refusals of a request it could not read.
        if (res.has_header("Content-Type")) return httplib::Server::HandlerResponse::Unhandled;
        fill(res, text_response(res.status, own_error_text(res.status)));
        log_line(req.method, req.path, res.status, 0);
        return httplib::Server::HandlerResponse::Handled;
      }));
  auto serve = [&handler, this](const httplib::Request& req, httplib::Response& res) {
    const auto start = std::chrono::steady_clock::now();
    Response answer;
    try {
      answer = handler.handle(request_of(req));
    } catch (const std::exception& e) {
      answer = text_response(500, "Internal error");
      std::cerr << "error answering " << req.method << " " << req.path << ": " << e.what() << std::endl;
    }
    // A callback may have allocated much while computing.
    if (req.method == "POST") release_.want_release();
    const int status = answer.status;
    fill(res, std::move(answer));
    const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    log_line(req.method, req.path, status, ms);
  };
  server_->Get(".*", serve);
  server_->Post(".*", serve);
}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) {
  errno = 0;
  const int bound = port == 0 ? server_->bind_to_any_port(host) : (server_->bind_to_port(host, port) ? port : -1);
  if (bound >= 0) return bound;
  const int error = errno;
  if (error == EADDRINUSE) throw PortInUse(port);
  throw std::runtime_error(fmt::format("cannot listen on {}:{}{}", host, port,
                                       error ? std::string(": ") + std::strerror(error) : std::string()));
}

bool HttpServer::run() {
  {
    std::lock_guard lock(state_mutex_);
    if (stop_requested_) return true;
    running_ = true;
  }
  const bool served = server_->listen_after_bind();
  running_ = false;
  return served;
}

void HttpServer::stop() {
  {
    std::lock_guard lock(state_mutex_);
    if (std::exchange(stop_requested_, true)) return;
  }
  // cpp-httplib ignores a stop that comes before its loop runs, and the loop would then run
  // for ever: wait for it to start.
  while (running_ && !server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
}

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
