/*
 * Reads and writes one client socket for cpp-httplib, each wait bounded by poll with a timeout
 * from ConnectionLimits. Before the parser runs, await_head first waits idle in short slices so
 * `stopping` is checked, then fills buffer_ until head_state finds the blank line or a size cap is
 * passed. read then gives the parser the bytes in buffer_ from at_ before it touches the socket,
 * so bytes read ahead while gathering the header reach it in order.
 */
#include "web/connection.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kalvora::web {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Waits until the socket is ready for `events`; false on timeout. A closed or failed socket
// counts as ready: the read or write that follows reports it.
bool ready(int socket, short events, milliseconds wait) {
  pollfd p{socket, events, 0};
  int n;
  do {
    // A wait already past its deadline is clamped to zero, so poll only checks readiness and does
    // not block.
    n = ::poll(&p, 1, static_cast<int>(std::max(wait, milliseconds(0)).count()));
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

milliseconds left_until(Clock::time_point deadline) {
  // Negative once the deadline has passed; ready treats that as a zero wait.
  return std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
}

// When either lookup fails, `ip` and `port` keep whatever the caller put in them.
void address_of(int socket, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* a = reinterpret_cast<sockaddr*>(&addr);
  if ((peer ? ::getpeername(socket, a, &len) : ::getsockname(socket, a, &len)) != 0) return;
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(a, len, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
    return;
  ip = host;
  port = std::atoi(service);
}

}  // namespace

ConnectionStream::ConnectionStream(int socket, const ConnectionLimits& limits, std::function<bool()> stopping)
    : socket_(socket), limits_(limits), stopping_(std::move(stopping)) {}

bool ConnectionStream::fill(milliseconds wait) {
  if (!ready(socket_, POLLIN, wait)) return false;
  constexpr std::size_t chunk = 16 * 1024;
  // Once every buffered byte is consumed, the buffer starts over empty, so it does not grow across
  // requests on one connection.
  if (!buffered()) {
    buffer_.clear();
    at_ = 0;
  } else if (at_ >= chunk) {  // what was read already goes, when there is enough of it
    buffer_.erase(0, at_);
    at_ = 0;
  }
  const std::size_t had = buffer_.size();
  // The buffer grows by one chunk, recv writes into that tail, and the next line shrinks it to
  // what came; on close or error it goes back to `had`.
  buffer_.resize(had + chunk);
  ssize_t n;
  do {
    n = ::recv(socket_, buffer_.data() + had, chunk, 0);
  } while (n < 0 && errno == EINTR);
  buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  return n > 0;
}

std::optional<ConnectionStream::Head> ConnectionStream::head_state() const {
  // Only bytes from at_ on are judged: those before it belong to a request already handed on.
  const std::string_view text = std::string_view(buffer_).substr(at_);
  const auto end = text.find("\r\n\r\n");
  // While the blank line has not come, everything buffered counts as head, so a cap trips before
  // the header ends.
  const std::string_view head = text.substr(0, end == std::string_view::npos ? text.size() : end + 4);
  if (head.size() > limits_.max_header_bytes) return Head::too_large;
  // The request line is cpp-httplib's to judge (a long one is 414); the field lines are ours.
  for (auto newline = head.find('\n'); newline != std::string_view::npos && newline + 1 < head.size();) {
    const auto next = head.find('\n', newline + 1);
    if ((next == std::string_view::npos ? head.size() : next) - newline - 1 > limits_.max_header_line)
      return Head::too_large;
    newline = next;
  }
  // The size checks run first, so too_large is reported even for a header that has not ended.
  if (end == std::string_view::npos) return std::nullopt;
  return Head::complete;
}

ConnectionStream::Head ConnectionStream::await_head() {
  // Idle, in short waits, so a stopping server does not wait for every idle client.
  const auto idle_until = Clock::now() + limits_.idle;
  // Bytes already buffered, such as a pipelined next request, skip the idle phase entirely.
  while (!buffered()) {
    const milliseconds left = left_until(idle_until);
    if (stopping_() || left <= milliseconds(0)) return Head::ended;
    // ready alone only times out a 100 ms slice; fill then reads without waiting, and false there
    // means the client closed or failed.
    if (ready(socket_, POLLIN, std::min(left, milliseconds(100))) && !fill(milliseconds(0))) return Head::ended;
  }
  // The header deadline counts from the first buffered byte, not from when the connection opened.
  const auto header_until = Clock::now() + limits_.header;
  for (;;) {
    if (auto state = head_state()) return *state;
    if (!fill(left_until(header_until))) return Head::ended;
  }
}

void ConnectionStream::finish_unread(milliseconds wait) {
  ::shutdown(socket_, SHUT_WR);
  const auto until = Clock::now() + wait;
  char sink[16 * 1024];
  while (ready(socket_, POLLIN, left_until(until)) && ::recv(socket_, sink, sizeof sink, 0) > 0) {
  }
}

bool ConnectionStream::is_readable() const { return buffered() || ready(socket_, POLLIN, limits_.read); }

bool ConnectionStream::is_writable() const { return ready(socket_, POLLOUT, limits_.write); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (buffered()) {
    // A read is served only from the buffer while it holds bytes, and is short when fewer remain
    // than `size`. The socket is read on a later call.
    const std::size_t n = std::min(size, buffer_.size() - at_);
    std::memcpy(ptr, buffer_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  // -1 on timeout, as cpp-httplib treats it as a failed read.
  if (!ready(socket_, POLLIN, limits_.read)) return -1;
  ssize_t n;
  do {
    n = ::recv(socket_, ptr, size, 0);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  ssize_t n;
  do {
    n = ::send(socket_, ptr, size, MSG_NOSIGNAL);  // a client gone away is an error, not a signal
  } while (n < 0 && errno == EINTR);
  return n;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const { address_of(socket_, true, ip, port); }

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const { address_of(socket_, false, ip, port); }

}  // namespace kalvora::web
