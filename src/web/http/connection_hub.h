#pragma once
// The server's connections and its workers. Connections live on one I/O thread; requests are
// computed on a pool of workers, so callbacks run concurrently and take as long as they need,
// while reading requests and writing answers never holds a worker. The hub admits each new
// connection within the caps of ClientTable, ends the connections the caps let go, and tells
// a connection it cannot make room for (or lets go before it has sent anything) that the server
// is busy.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "web/http/body_budget.h"
#include "web/http/client_table.h"
#include "web/http/http.h"
#include "web/http/limits.h"
#include "web/http/worker_pool.h"
#include "web/process/memory.h"

namespace kalvora::web {

class Connection;

class ConnectionHub {
 public:
  // Computes the answer to a request; runs on a worker.
  using Answer = std::function<Response(Request&&)>;

  // `in_all` may lower limits.connection.in_all (to what open files allow). `release` counts
  // each request from its computing to the end of its answer's writing.
  ConnectionHub(boost::asio::io_context& io, const ServerLimits& limits, std::size_t in_all, IdleRelease& release,
                Answer answer);
  // Waits for the workers' answers in progress.
  ~ConnectionHub();
  ConnectionHub(const ConnectionHub&) = delete;
  ConnectionHub& operator=(const ConnectionHub&) = delete;

  const ServerLimits& limits() const { return limits_; }
  // The request bodies held at once, over every connection.
  BodyBudget& bodies() { return bodies_; }
  IdleRelease& release() { return release_; }
  bool stopping() const { return stopping_; }
  // Answers being computed, counted from any thread.
  std::size_t computing() const { return computing_; }

  // Starts the workers. They inherit the calling thread's signal mask.
  void start_workers();
  // Serves a new connection, or answers it 503 at once when the caps leave it no room.
  void adopt(boost::asio::ip::tcp::socket socket);
  // Ends every connection; answers computed later are dropped, requests not yet started
  // are answered 503 without the handler.
  void end_all();

  // For connections, on the I/O thread.
  void changed(const Connection& connection, ClientTable::State state);
  void left(const Connection& connection);
  // Computes `request` on a worker, then hands the answer to the connection on the I/O thread.
  // An answer that waits (Response::later) waits with its connection, on no worker, and is
  // computed once ready; within the caps of waiting connections (ClientTable::may_wait) and for an
  // answer that keeps little of its request (ServerLimits::max_waiting_bytes), else at once. A
  // connection that ends meanwhile drops its wait.
  void compute(std::shared_ptr<Connection> connection, Request request);

 private:
  // Runs `job` on a worker, and what it answers on the I/O thread.
  void on_worker(std::shared_ptr<Connection> connection, std::function<Response()> job);
  // On the I/O thread: sends the answer, or makes the connection wait for it.
  void answered(std::shared_ptr<Connection> connection, Response answer);
  // Ends the connections the table lets go, and tells those it turns away that the server is busy.
  void let_go(const ClientTable::LetGo& letting);
  // Whether the connection waits on its client with nothing of it to handle.
  bool idle(ClientTable::Id id) const;

  boost::asio::io_context& io_;
  const ServerLimits& limits_;
  IdleRelease& release_;
  Answer answer_;
  ClientTable table_;
  BodyBudget bodies_;
  std::unordered_map<ClientTable::Id, std::weak_ptr<Connection>> live_;
  ClientTable::Id next_id_ = 1;
  std::optional<WorkerPool> workers_;
  std::atomic<std::size_t> computing_{0};
  std::atomic<bool> stopping_{false};
};

}  // namespace kalvora::web
