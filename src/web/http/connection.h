#pragma once
// One client connection, driven by the server's I/O thread: it reads each request (Beast's
// parser, within the deadlines and caps of ConnectionLimits), hands it to a worker through the
// hub, writes the answer, and waits for the next request. While it waits on its client it
// holds no thread. It reads only what has already come (the socket does not block), so bytes
// of a request are either still in the socket or parsed: a connection with nothing to read
// waits on its client (idle), and may be ended to make room for others. Refusals it answers
// itself (400, 413, 414, 431, 501, 503), then reads and drops what the client still sends for a
// moment, so closing does not reset the connection before the client has read why.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "web/http/body_budget.h"
#include "web/http/client_table.h"
#include "web/http/header_feed.h"
#include "web/http/http.h"
#include "web/http/request_parser.h"
#include "web/process/memory.h"

namespace kalvora::web {

class ConnectionHub;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  Connection(boost::asio::ip::tcp::socket socket, ConnectionHub& hub, ClientTable::Id id);
  ClientTable::Id id() const { return id_; }
  // Starts waiting for the first request.
  void start() { await_request(); }
  // Answers 503 without reading the request (the caps leave it no room), then closes.
  void turn_away();
  // Whether it waits on its client with nothing of it to handle: not computing, no bytes of
  // the client unread, and, while writing, no room for the client to take more of the answer.
  bool idle();
  // The handler's answer to the request the connection handed over.
  void send(Response answer);
  // Whether the connection waits for the answer to its request being computed.
  bool computing() const { return phase_ == Phase::computing; }
  // While its answer waits for something going elsewhere (Response::later): it holds no worker,
  // its body's share of the budget is cut to the `keeps` bytes the answer keeps meanwhile, and a
  // client that goes ends it at once, calling `drop`, which drops what it waits for.
  void wait(std::function<void()> drop, std::size_t keeps);
  // Leaves the wait to compute the answer; false when it no longer waits (it ended).
  bool resume();
  // Closes the connection now; anything pending on it is dropped. Safe more than once.
  void end();

 private:
  enum class Phase { awaiting, header, body, computing, waiting, writing, draining, ended };

  void enter(Phase phase, std::optional<Clock::time_point> deadline);
  void await_request();
  void read_header();
  void on_header(boost::system::error_code error);
  void read_body();
  // Parses what the client has sent so far into the header or body being read, then goes on
  // (on_header, compute or failed), or waits until more comes.
  void read_request();
  // One read of what has come into the buffer; returns the bytes read.
  std::size_t read_some(boost::system::error_code& error);
  // Parses what the buffer holds; returns whether more must be read first.
  bool parse_buffered(boost::system::error_code& error);
  void wait_readable();
  void compute();
  // A read that failed: a request the parser refused is answered; anything else ends it.
  void failed(boost::system::error_code error);
  void refuse(int status);
  void refuse(Response answer);
  void answer_and_close(Response answer);
  void write(std::string head, std::string body);
  void write_some();
  void after_write();
  void drain();
  // While waiting: ends the connection once its client has gone.
  void watch_client();
  // The log line of a request whose answer waited and never went (its client gone, or a stop).
  void log_unanswered() const;

  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer deadline_;
  ConnectionHub& hub_;
  ClientTable::Id id_;
  Phase phase_ = Phase::awaiting;

  HeaderFeed header_;  // of the request being read
  boost::beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  Clock::time_point started_;   // the first byte of the request being read
  std::size_t served_ = 0;      // requests answered on this connection
  std::string method_, target_;  // of the request being answered, for refusals' log lines
  bool head_only_ = false;       // a HEAD request: the answer goes without its body
  bool keep_alive_ = true;
  bool resuming_ = false;        // a turn of reading ended with more to read: it goes on soon
  // The request body's share of the bodies held at once: the bytes come of it, from its header
  // until its answer has been computed (or the request refused, or the connection gone); while the
  // answer waits, what it keeps.
  std::optional<BodyBudget::Share> body_;

  std::unique_ptr<IdleRelease::Busy> busy_;  // from computing an answer to its last byte written
  std::function<void()> drop_;               // of the wait, while waiting
  std::string out_head_, out_body_;
  std::size_t out_at_ = 0;  // bytes of head and body written
  std::array<char, 4096> drained_{};
};

}  // namespace kalvora::web
