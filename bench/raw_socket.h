#pragma once
// A client socket for the server's benchmarks: connects from a chosen address of 127/8 (the
// server caps connections per address), sends raw bytes and reads one answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace kalvora::bench {

// A socket connected to 127.0.0.1:`port` from `from` (connecting still, when `type` asks
// SOCK_NONBLOCK). `receive_buffer` (SO_RCVBUF) above 0 makes a client that takes an answer slowly.
inline int connected_socket(int port, const std::string& from, int type = SOCK_STREAM, int receive_buffer = 0) {
  const int fd = ::socket(AF_INET, type, 0);
  if (receive_buffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  return fd;
}

class Socket {
 public:
  Socket(int port, const std::string& from, int receive_buffer = 0)
      : fd_(connected_socket(port, from, SOCK_STREAM, receive_buffer)) {}
  ~Socket() { ::close(fd_); }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  bool send(const std::string& bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // One answer whose head says Content-Length, head and body; empty when the connection closed
  // or `wait` passed before it was whole.
  std::string read_answer(std::chrono::milliseconds wait) const {
    using namespace std::chrono_literals;
    std::string in;
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
      const auto head = in.find("\r\n\r\n");
      if (head != std::string::npos) {
        const auto field = in.find("Content-Length: ");
        const std::size_t length = field < head ? std::stoul(in.substr(field + 16)) : 0;
        if (in.size() >= head + 4 + length) return in;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0ms || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return {};
      char buf[65536];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) return {};
      in.append(buf, static_cast<std::size_t>(n));
    }
  }

 private:
  int fd_;
};

}  // namespace kalvora::bench
