#pragma once
// A client socket sending and reading raw bytes as a test pleases (slowly, partly, or not at
// all), from a source address of its choosing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace kalvora::testing {

using namespace std::chrono_literals;

// A client socket sending and reading raw bytes.
class RawClient {
 public:
  struct Options {
    const char* from = nullptr;  // a source address of 127/8 (connections per address are capped)
    int receive_buffer = 0;      // SO_RCVBUF, to make a client that takes an answer slowly
  };
  RawClient(int port, Options options) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (options.receive_buffer > 0)
      ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &options.receive_buffer, sizeof options.receive_buffer);
    if (options.from) {
      sockaddr_in local{};
      local.sin_family = AF_INET;
      ::inet_pton(AF_INET, options.from, &local.sin_addr);
      ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  explicit RawClient(int port) : RawClient(port, Options{}) {}
  ~RawClient() { ::close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool connected() const { return connected_; }
  bool send(const std::string& bytes) const {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // Sends `bytes` cut before each of `cuts` (ascending), pausing after each piece so that the
  // server reads the pieces apart.
  bool send_cut(const std::string& bytes, const std::vector<std::size_t>& cuts) const {
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
      if (!send(bytes.substr(from, cut - from))) return false;
      std::this_thread::sleep_for(20ms);
      from = cut;
    }
    return send(bytes.substr(from));
  }
  // Tells the server nothing more comes (the connection stays open for reading).
  void finish_sending() const { ::shutdown(fd_, SHUT_WR); }
  // What one read brings within `wait`: empty when nothing came or the server closed.
  std::string read_some(std::chrono::milliseconds wait) const {
    pollfd p{fd_, POLLIN, 0};
    if (wait <= 0ms || ::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return {};
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      return {};
    }
    return std::string(buf, static_cast<std::size_t>(n));
  }
  // Everything the server sends until it closes the connection or `wait` passes.
  std::string read_all(std::chrono::milliseconds wait) const { return read_until(wait, {}); }
  // What the server sends until `end` has come (or it closes, or `wait` passes).
  std::string read_until(std::chrono::milliseconds wait, const std::string& end) const {
    return read_while(wait, [&](const std::string& out) { return end.empty() || out.find(end) == std::string::npos; });
  }
  // One whole answer: its head, then as many bytes as its Content-Length says.
  std::string read_answer(std::chrono::milliseconds wait) const {
    std::string out = read_while(wait, [](const std::string& text) {
      const auto head_end = text.find("\r\n\r\n");
      return head_end == std::string::npos || text.size() < head_end + 4 + content_length(text.substr(0, head_end));
    });
    const auto head_end = out.find("\r\n\r\n");
    if (head_end == std::string::npos) return out;
    const std::size_t total = head_end + 4 + content_length(out.substr(0, head_end));
    if (out.size() > total) pending_ = out.substr(total), out.resize(total);
    return out;
  }
  bool closed_by_server() const { return closed_; }

 private:
  static std::size_t content_length(std::string head) {
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto field = head.find("\r\ncontent-length: ");
    return field == std::string::npos ? 0 : std::stoul(head.substr(field + 18));
  }
  template <class More>
  std::string read_while(std::chrono::milliseconds wait, More more) const {
    std::string out = std::move(pending_);
    pending_.clear();
    const auto until = std::chrono::steady_clock::now() + wait;
    while (more(out) && !closed_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      const std::string got = read_some(left);
      if (got.empty()) break;
      out += got;
    }
    return out;
  }

  int fd_;
  bool connected_ = false;
  mutable bool closed_ = false;
  mutable std::string pending_;  // read beyond the last whole answer
};

}  // namespace kalvora::testing
