#pragma once
// The server's benchmarks' view of a page: the callback request of the sites they serve (one
// callback "out.children" echoing input "in"), a client that sends callbacks as a browser does,
// and the answer times they print.

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "raw_socket.h"

namespace kalvora::bench {

// A whole callback request as it travels.
inline std::string callback_request(const std::string& output, const std::string& input, const std::string& value) {
  const std::string body = fmt::format(R"({{"output":"{}.children","inputs":[{{"id":"{}","property":"value","value":{}}}]}})",
                                       output, input, value);
  return fmt::format("POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: {}\r\n\r\n{}",
                     body.size(), body);
}

// A client as a browser's page is: six kept-alive connections taking callbacks in turn, and a
// new connection when asked (as for a reload). A callback on a kept-alive connection that the
// server closed before answering is sent again on a new one; one answered 503 is sent again
// after its Retry-After.
class PageClient {
 public:
  PageClient(int port, std::string from) : port_(port), from_(std::move(from)) {}

  // The time from the callback's first try to its answer 200, in milliseconds; a negative
  // time when it got none within a minute.
  double callback(const std::string& request, bool new_connection) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::unique_ptr<Socket> fresh;
    std::unique_ptr<Socket>& socket = new_connection ? fresh : kept_[turn_++ % kept_.size()];
    while (Clock::now() - start < std::chrono::minutes(1)) {
      const bool reused = socket != nullptr;
      if (!reused) socket = std::make_unique<Socket>(port_, from_);
      const std::string answer = socket->send(request) ? socket->read_answer(std::chrono::seconds(30)) : std::string();
      const bool kept_alive = answer.find("\r\nConnection: keep-alive\r\n") != std::string::npos;
      if (answer.starts_with("HTTP/1.1 200 ")) {
        if (!kept_alive) socket.reset();
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      }
      socket.reset();
      if (answer.starts_with("HTTP/1.1 503 ")) {
        ++busy;
        std::this_thread::sleep_for(std::chrono::seconds(retry_after(answer)));
      } else if (answer.empty() && reused) {
        ++resent;
      } else {
        ++failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    return -1;
  }

  int busy = 0;    // answers 503
  int resent = 0;  // requests sent again after the server closed a kept-alive connection
  int failed = 0;  // other answers, or none

 private:
  static int retry_after(const std::string& answer) {
    const auto field = answer.find("\r\nRetry-After: ");
    return field == std::string::npos ? 1 : std::stoi(answer.substr(field + 15));
  }

  int port_;
  std::string from_;
  std::array<std::unique_ptr<Socket>, 6> kept_;
  std::size_t turn_ = 0;
};

// The answer times' median and slowest, and how many took a second or more (an answer never
// had counts there, and nowhere else), as counters of `state`.
inline void report_answer_times(benchmark::State& state, std::vector<double> ms) {
  const auto unanswered = std::erase_if(ms, [](double t) { return t < 0; });
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
  state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
  state.counters["over_1s"] =
      static_cast<double>(unanswered) + static_cast<double>(std::count_if(ms.begin(), ms.end(), [](double t) { return t >= 1000; }));
}

}  // namespace kalvora::bench
