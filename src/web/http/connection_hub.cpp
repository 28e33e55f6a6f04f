#include "web/http/connection_hub.h"

#include <algorithm>

#include <boost/asio/post.hpp>

#include "web/http/connection.h"
#include "web/http/wire.h"

namespace kalvora::web {

ConnectionHub::ConnectionHub(boost::asio::io_context& io, const ServerLimits& limits, std::size_t in_all,
                             IdleRelease& release, Answer answer)
    : io_(io),
      limits_(limits),
      release_(release),
      answer_(std::move(answer)),
      table_(ClientTable::Caps{limits.connection.per_address, in_all, limits.connection.awaiting,
                               limits.connection.first_request_guarded, limits.connection.first_request,
                               limits.connection.waiting_per_address, limits.connection.waiting_in_all},
             [this](ClientTable::Id id) { return idle(id); }),
      bodies_(limits.body_budget_bytes) {}

ConnectionHub::~ConnectionHub() {
  // Answers still waiting drop their registrations, which name this hub.
  end_all();
  workers_.reset();
}

void ConnectionHub::start_workers() {
  if (!workers_) workers_.emplace(static_cast<std::size_t>(std::max(1, limits_.threads)));
}

void ConnectionHub::adopt(boost::asio::ip::tcp::socket socket) {
  boost::system::error_code error;
  // A large answer goes out in more than one write, and with Nagle's rule its last part
  // would wait for the client's delayed acknowledgement, some 40 ms a request.
  socket.set_option(boost::asio::ip::tcp::no_delay(true), error);
  const auto peer = socket.remote_endpoint(error);
  if (error || stopping_) return;  // the socket closes as it goes out of scope
  const ClientTable::Id id = next_id_++;
  // Bytes already come: the newcomer has sent its request, and is no silent one.
  const bool sent = socket.available(error) > 0;
  const auto admission = table_.admit(id, peer.address().to_string(), sent, ClientTable::Clock::now());
  auto connection = std::make_shared<Connection>(std::move(socket), *this, id);
  live_.emplace(id, connection);
  let_go(admission);
  if (admission.turned_away) return connection->turn_away();
  connection->start();
}

void ConnectionHub::end_all() {
  stopping_ = true;
  std::vector<std::shared_ptr<Connection>> open;
  for (const auto& [id, weak] : live_)
    if (auto connection = weak.lock()) open.push_back(std::move(connection));
  for (const auto& connection : open) connection->end();
}

void ConnectionHub::changed(const Connection& connection, ClientTable::State state) {
  let_go(table_.set_state(connection.id(), state, ClientTable::Clock::now()));
}

void ConnectionHub::left(const Connection& connection) {
  table_.remove(connection.id());
  live_.erase(connection.id());
}

void ConnectionHub::let_go(const ClientTable::LetGo& letting) {
  for (const ClientTable::Id id : letting.ended) {
    const auto it = live_.find(id);
    if (it == live_.end()) continue;
    if (auto connection = it->second.lock()) connection->end();
    live_.erase(id);
  }
  for (const ClientTable::Id id : letting.told)
    if (const auto it = live_.find(id); it != live_.end())
      if (auto connection = it->second.lock()) connection->turn_away();
}

bool ConnectionHub::idle(ClientTable::Id id) const {
  const auto it = live_.find(id);
  if (it == live_.end()) return true;
  const auto connection = it->second.lock();
  return !connection || connection->idle();
}

void ConnectionHub::compute(std::shared_ptr<Connection> connection, Request request) {
  on_worker(std::move(connection),
            [this, request = std::move(request)]() mutable { return answer_(std::move(request)); });
}

void ConnectionHub::on_worker(std::shared_ptr<Connection> connection, std::function<Response()> job) {
  ++computing_;
  workers_->post([this, connection = std::move(connection), job = std::move(job)]() mutable {
    Response answer = stopping_ ? refusal(503) : job();
    job = nullptr;  // what the request held goes before the answer is written
    --computing_;
    boost::asio::post(io_, [this, connection = std::move(connection), answer = std::move(answer)]() mutable {
      answered(std::move(connection), std::move(answer));
    });
  });
}

void ConnectionHub::answered(std::shared_ptr<Connection> connection, Response answer) {
  if (!answer.later) return connection->send(std::move(answer));
  const auto later = std::move(answer.later);
  if (!connection->computing()) return;  // its client has gone
  if (stopping_ || later->keeps > limits_.max_waiting_bytes() || !table_.may_wait(connection->id()))
    return on_worker(std::move(connection), [later] { return later->answer(false); });
  const std::weak_ptr<Connection> waiting = connection;
  // Ready may be called at once, or from the worker that ends a run: either way the answer is
  // computed after the connection has entered its wait, from the I/O thread.
  auto drop = later->watch([this, waiting, later] {
    boost::asio::post(io_, [this, waiting, later] {
      const auto connection = waiting.lock();
      if (connection && connection->resume()) on_worker(connection, [later] { return later->answer(true); });
    });
  });
  connection->wait(std::move(drop), later->keeps);
}

}  // namespace kalvora::web
