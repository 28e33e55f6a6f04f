#include "web/http/connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/error.hpp>

#include "web/http/connection_hub.h"
#include "web/http/head_checks.h"
#include "web/http/header_feed.h"
#include "web/http/request_parser.h"
#include "web/http/request_target.h"
#include "web/http/unparsed_header.h"
#include "web/http/wire.h"

namespace kalvora::web {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

// How long a connection that is closing reads and drops what its client still sends.
constexpr std::chrono::seconds drain_time{2};

// What a connection holds unparsed beyond a whole header: room for the first bytes of a body
// to come with its header. A header, a chunk size line or a trailer that does not fit is
// refused (431), where the buffer would otherwise grow for as long as the client sends.
constexpr std::size_t read_margin = 16 * 1024;

// One read takes what has come, up to this (and the room left in the buffer).
constexpr std::size_t read_most = 64 * 1024;

// Bytes one connection reads in a turn on the I/O thread, so a client sending fast keeps the
// others (and a stop) waiting for no longer than that takes.
constexpr std::size_t turn_bytes = 256 * 1024;

const std::string continue_head = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace

Connection::Connection(asio::ip::tcp::socket socket, ConnectionHub& hub, ClientTable::Id id)
    : socket_(std::move(socket)),
      deadline_(socket_.get_executor()),
      hub_(hub),
      id_(id),
      header_(hub.limits().connection),
      buffer_(hub.limits().connection.max_header_bytes + read_margin) {
  error_code ignored;
  socket_.non_blocking(true, ignored);
}

bool Connection::idle() {
  switch (phase_) {
    case Phase::computing:
    case Phase::waiting: return false;
    case Phase::ended: return true;
    case Phase::writing: {
      pollfd out{socket_.native_handle(), POLLOUT, 0};
      return ::poll(&out, 1, 0) != 1 || (out.revents & POLLOUT) == 0;
    }
    default: {
      if (resuming_) return false;
      error_code error;
      const std::size_t unread = socket_.available(error);
      return error || unread == 0;
    }
  }
}

void Connection::end() {
  if (phase_ == Phase::ended) return;
  if (phase_ == Phase::waiting) log_unanswered();
  phase_ = Phase::ended;
  if (drop_) std::exchange(drop_, nullptr)();
  busy_.reset();
  error_code ignored;
  deadline_.cancel();
  socket_.close(ignored);
  hub_.left(*this);
}

void Connection::log_unanswered() const {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
  // 499 as common servers log a client that went before its answer; at a stop, the 503 an answer
  // still computing gets.
  if (hub_.stopping()) log_line(method_, target_, 503, ms, "not answered, the server stopped while the answer waited for a run");
  else log_line(method_, target_, 499, ms, "not answered, the client went while its answer waited for a run");
}

void Connection::enter(Phase phase, std::optional<Clock::time_point> deadline) {
  phase_ = phase;
  using State = ClientTable::State;
  const State state = phase == Phase::awaiting    ? State::awaiting_request
                      : phase == Phase::computing ? State::computing
                      : phase == Phase::waiting   ? State::waiting
                      : phase == Phase::header || phase == Phase::body ? State::reading
                                                                        : State::writing;
  if (!deadline) {
    deadline_.cancel();
  } else {
    deadline_.expires_at(*deadline);
    deadline_.async_wait([self = shared_from_this()](error_code error) {
      // A deadline moved or cancelled wakes the wait with an error.
      if (!error && self->phase_ != Phase::ended && self->deadline_.expiry() <= Clock::now()) self->end();
    });
  }
  hub_.changed(*this, state);
}

void Connection::await_request() {
  const auto& limits = hub_.limits();
  parser_.emplace(limits.connection);
  parser_->body_limit(limits.max_body_bytes);
  header_.restart();
  method_.clear();
  target_.clear();
  head_only_ = false;
  if (buffer_.size() > 0) {  // the next request came with the last one
    started_ = Clock::now();
    read_header();
    return;
  }
  // A connection kept alive holds no memory for the next request until it comes.
  buffer_.shrink_to_fit();
  enter(Phase::awaiting, Clock::now() + limits.connection.idle);
  wait_readable();
}

void Connection::wait_readable() {
  socket_.async_wait(asio::ip::tcp::socket::wait_read, [self = shared_from_this(), phase = phase_](error_code error) {
    if (self->phase_ != phase) return;
    if (error) return self->end();
    if (phase != Phase::awaiting) return self->read_request();
    self->started_ = Clock::now();
    self->read_header();
  });
}

void Connection::read_header() {
  enter(Phase::header, started_ + hub_.limits().connection.header);
  read_request();
}

void Connection::read_request() {
  const bool header = phase_ == Phase::header;
  const auto done = [&] { return header ? parser_->is_header_done() : parser_->is_done(); };
  // As Beast's own reads do: the header alone, then the body as far as it has come.
  parser_->eager(!header);
  error_code error;
  // A request that came with the last one is parsed before anything more is read.
  bool read_more = buffer_.size() == 0;
  for (std::size_t taken = 0; !error && !done() && taken < turn_bytes;) {
    if (read_more) {
      const std::size_t got = read_some(error);
      taken += got;
      // A body's share of the budget is what has come of it.
      if (!header && !body_->grow(got)) return refuse(over_body_budget());
    }
    if (!error) read_more = parse_buffered(error);
  }
  if (error == asio::error::would_block) return wait_readable();
  if (!error && !done()) {
    // The turn is over, not the request: it goes on after the other connections' turns.
    resuming_ = true;
    return asio::post(socket_.get_executor(), [self = shared_from_this(), phase = phase_] {
      self->resuming_ = false;
      if (self->phase_ == phase) self->read_request();
    });
  }
  if (header) return on_header(error);
  if (error) return failed(error);
  compute();
}

std::size_t Connection::read_some(error_code& error) {
  const std::size_t room = buffer_.max_size() - buffer_.size();
  if (room == 0) {
    error = http::error::buffer_overflow;
    return 0;
  }
  // What has come, so the buffer grows no more than the client sends.
  const std::size_t come = std::max<std::size_t>(socket_.available(error), 512);
  if (error) return 0;
  const std::size_t got = socket_.read_some(buffer_.prepare(std::min({come, read_most, room})), error);
  buffer_.commit(got);
  if (error == asio::error::eof)
    error = parser_->got_some() ? http::error::partial_message : http::error::end_of_stream;
  return got;
}

bool Connection::parse_buffered(error_code& error) {
  const std::size_t used =
      parser_->is_header_done() ? parser_->put(buffer_.data(), error) : header_.put(*parser_, buffer_.data(), error);
  buffer_.consume(used);
  if (error != http::error::need_more) return buffer_.size() == 0 || used == 0;
  error = {};
  return true;
}

void Connection::on_header(error_code error) {
  if (error) return failed(error);
  const auto& message = parser_->get();
  method_ = std::string(message.method_string());
  target_ = std::string(message.target());
  if (const int status = head_refusal(message, parser_->chunked())) return refuse(status);
  // The body's share of the bodies held at once, from what came with the header; it grows as the
  // rest comes.
  if (!parser_->is_done()) {
    body_ = hub_.bodies().take(buffer_.size());
    if (!body_) return refuse(over_body_budget());
  }
  if (!wants_continue(message) || parser_->is_done()) return read_body();
  // The client waits for our word before it sends the body: a few bytes, written at once.
  error_code e;
  asio::write(socket_, asio::buffer(continue_head), e);
  if (e) return end();
  read_body();
}

void Connection::read_body() {
  if (parser_->is_done()) return compute();
  enter(Phase::body, started_ + hub_.limits().connection.request);
  read_request();
}

void Connection::failed(error_code error) {
  // What the parser read of the request line, if anything, for the log.
  method_ = std::string(parser_->get().method_string());
  target_ = std::string(parser_->get().target());
  if (error == HeaderError::target_too_long) return refuse(414);
  if (error == http::error::header_limit || error == http::error::buffer_overflow) return refuse(431);
  if (error == http::error::body_limit) return refuse(413);
  // The client closed, went silent past a deadline (the socket closed under the read) or
  // broke off in the middle of a request: nobody to answer.
  const bool unreadable = error.category() == make_error_code(http::error::bad_target).category();
  if (!unreadable || error == http::error::end_of_stream || error == http::error::partial_message) return end();
  refuse(400);
}

void Connection::compute() {
  auto& message = parser_->get();
  head_only_ = message.method() == http::verb::head;
  keep_alive_ = message.keep_alive() && ++served_ < hub_.limits().connection.max_requests && !hub_.stopping();
  Request request = request_of(message, {});
  auto path = target_path(target_, request.header("host"));
  if (!path) return refuse(400);
  request.path = std::move(*path);
  enter(Phase::computing, std::nullopt);
  busy_ = std::make_unique<IdleRelease::Busy>(hub_.release());
  hub_.compute(shared_from_this(), std::move(request));
}

void Connection::send(Response answer) {
  // The answer is computed: the request and what was parsed of it are gone.
  body_.reset();
  if (phase_ != Phase::computing) return;
  const auto idle = std::chrono::duration_cast<std::chrono::seconds>(hub_.limits().connection.idle);
  const int seconds = keep_alive_ ? std::max(1, static_cast<int>(idle.count())) : 0;
  std::string head = head_text(answer, answer.body.size(), seconds);
  write(std::move(head), head_only_ ? std::string() : std::move(answer.body));
}

void Connection::wait(std::function<void()> drop, std::size_t keeps) {
  // The body text and what was parsed of it are gone: the answer keeps its values alone.
  if (body_) body_->shrink_to(keeps);
  drop_ = std::move(drop);
  enter(Phase::waiting, std::nullopt);
  watch_client();
}

bool Connection::resume() {
  if (phase_ != Phase::waiting) return false;
  drop_ = nullptr;
  error_code ignored;
  socket_.cancel(ignored);  // the watch of the client
  enter(Phase::computing, std::nullopt);
  return true;
}

void Connection::watch_client() {
  socket_.async_wait(asio::ip::tcp::socket::wait_read, [self = shared_from_this()](error_code error) {
    if (self->phase_ != Phase::waiting) return;
    if (error) return self->end();
    // Readable: the client closed (nothing to peek), broke off (an error), or sent its next
    // request early, which stays unread for its turn: the client is there, and no longer watched.
    char next;
    const auto got = ::recv(self->socket_.native_handle(), &next, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return self->end();
    if (got < 0) self->watch_client();
  });
}

void Connection::turn_away() { answer_and_close(over_capacity()); }

void Connection::refuse(int status) { refuse(refusal(status)); }

void Connection::refuse(Response answer) {
  // What was read of the request goes now, not when the connection ends after draining.
  parser_.reset();
  buffer_.clear();
  buffer_.shrink_to_fit();
  body_.reset();
  answer_and_close(std::move(answer));
}

void Connection::answer_and_close(Response answer) {
  log_line(method_, target_, answer.status, 0);
  keep_alive_ = false;
  std::string head = head_text(answer, answer.body.size(), 0);
  write(std::move(head), std::move(answer.body));
}

void Connection::write(std::string head, std::string body) {
  out_head_ = std::move(head);
  out_body_ = std::move(body);
  out_at_ = 0;
  write_some();
}

void Connection::write_some() {
  // The deadline counts from the last bytes the client took, so a slow network is no fault,
  // but a client that stops reading is let go.
  enter(Phase::writing, Clock::now() + hub_.limits().connection.write);
  const std::size_t in_head = std::min(out_at_, out_head_.size());
  const std::array<asio::const_buffer, 2> rest{asio::buffer(out_head_) + in_head,
                                               asio::buffer(out_body_) + (out_at_ - in_head)};
  socket_.async_write_some(rest, [self = shared_from_this()](error_code error, std::size_t written) {
    if (self->phase_ != Phase::writing) return;
    if (error) return self->end();
    self->out_at_ += written;
    if (self->out_at_ < self->out_head_.size() + self->out_body_.size()) return self->write_some();
    self->after_write();
  });
}

void Connection::after_write() {
  // The memory of a large answer goes now, not when the connection ends.
  std::string().swap(out_body_);
  std::string().swap(out_head_);
  busy_.reset();
  if (keep_alive_) return await_request();
  drain();
}

void Connection::drain() {
  error_code ignored;
  socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
  if (phase_ != Phase::draining) enter(Phase::draining, Clock::now() + drain_time);
  socket_.async_read_some(asio::buffer(drained_), [self = shared_from_this()](error_code error, std::size_t) {
    if (self->phase_ != Phase::draining) return;
    if (error) return self->end();
    self->drain();
  });
}

}  // namespace kalvora::web
