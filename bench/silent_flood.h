#pragma once
// Silent connections for the server's benchmarks, on a thread of their own until the flood is
// destroyed: opened at a rate from one address, each held until the server closes it, or a
// number of them spread over addresses, each opened again as soon as the server closes it.
// None ever sends a byte.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "raw_socket.h"

namespace kalvora::bench {

class SilentFlood {
 public:
  struct Plan {
    std::vector<std::string> from;  // source addresses of 127/8, taken in turn
    double per_second = 0;          // new connections a second (none when 0)
    std::size_t reconnecting = 0;   // connections kept open, each opened again once closed
  };

  SilentFlood(int port, Plan plan) : port_(port), plan_(std::move(plan)), flooding_([this] { flood(); }) {}
  ~SilentFlood() {
    going_ = false;
    flooding_.join();
  }
  SilentFlood(const SilentFlood&) = delete;
  SilentFlood& operator=(const SilentFlood&) = delete;

  // Connections opened so far.
  std::size_t opened() const { return opened_; }

 private:
  void open(std::vector<pollfd>& held) {
    held.push_back({connected_socket(port_, plan_.from[opened_ % plan_.from.size()], SOCK_STREAM | SOCK_NONBLOCK), POLLIN, 0});
    ++opened_;
  }

  void flood() {
    using Clock = std::chrono::steady_clock;
    std::vector<pollfd> held;
    for (std::size_t i = 0; i < plan_.reconnecting; ++i) open(held);
    const auto start = Clock::now();
    std::size_t due_opened = 0;
    while (going_) {
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      for (; plan_.per_second > 0 && due_opened < static_cast<std::size_t>(seconds * plan_.per_second); ++due_opened)
        open(held);
      if (::poll(held.data(), held.size(), 1) <= 0) continue;
      std::size_t reopen = 0;
      for (std::size_t i = 0; i < held.size();) {
        char answer[4096];
        // What the server says (that it is busy) is read; its close ends the connection.
        const ssize_t got = held[i].revents == 0 ? 1 : ::recv(held[i].fd, answer, sizeof answer, 0);
        if (got > 0 || (got < 0 && errno == EAGAIN)) {
          held[i++].revents = 0;
          continue;
        }
        ::close(held[i].fd);
        held[i] = held.back();
        held.pop_back();
        ++reopen;
      }
      if (plan_.reconnecting > 0)
        for (; reopen > 0; --reopen) open(held);
    }
    for (const pollfd& p : held) ::close(p.fd);
  }

  int port_;
  Plan plan_;
  std::atomic<bool> going_{true};
  std::atomic<std::size_t> opened_{0};
  std::thread flooding_;  // last: it starts once the rest is ready
};

}  // namespace kalvora::bench
