#pragma once
// One client connection as the server reads it. cpp-httplib alone would give a worker to a
// client for as long as it trickles its header one byte at a time, keep any number of header
// lines in memory, and answer an oversized header with a bare 400. Here the whole header of
// each request is gathered first, within a deadline and a size cap, and only then handed to
// cpp-httplib's parser; bodies and answers then flow with per-read and per-write timeouts.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include <httplib.h>

namespace kalvora::web {

struct ConnectionLimits {
  std::chrono::milliseconds idle{5000};     // an open connection waits this long for a request
  std::chrono::milliseconds header{10000};  // from its first byte, a request header must be whole
  std::chrono::milliseconds read{10000};    // each read of a request body
  // Each write of an answer: a long one, as the answer may be large and the network slow (the
  // time a callback computes is not counted).
  std::chrono::milliseconds write{3600 * 1000};
  std::size_t max_header_bytes = 32 * 1024;  // request line and header fields
  std::size_t max_header_line = 8 * 1024;    // one header field
  std::size_t max_requests = 100;            // on one connection
};

// cpp-httplib's stream interface over a connected socket, reading through a buffer that holds
// each request's header whole before the parser sees it.
class ConnectionStream final : public httplib::Stream {
 public:
  // ended: the client closed the connection, failed, or was too slow.
  enum class Head { complete, ended, too_large };
  // `stopping` is asked while the connection waits idle, so a stopping server need not wait
  // for every idle client.
  ConnectionStream(int socket, const ConnectionLimits& limits, std::function<bool()> stopping);

  // Waits up to `limits.idle` for the next request to start, then up to `limits.header` for
  // the end of its header; too_large as soon as the header passes either size cap.
  Head await_head();

  // After a refusal sent before the request was read whole: ends our side, then reads and
  // drops what the client still sends (for `wait` at most), so that closing the socket with
  // unread data does not reset the connection before the client has read the refusal.
  void finish_unread(std::chrono::milliseconds wait);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return socket_; }

 private:
  bool buffered() const { return at_ < buffer_.size(); }
  // Reads what the socket has into the buffer, waiting at most `wait`; false on close,
  // error or timeout.
  bool fill(std::chrono::milliseconds wait);
  // complete or too_large, or nothing while the header is still coming.
  std::optional<Head> head_state() const;

  int socket_;
  const ConnectionLimits& limits_;
  std::function<bool()> stopping_;
  std::string buffer_;
  std::size_t at_ = 0;  // next unread byte of buffer_
};

}  // namespace kalvora::web
