// Callbacks that all come at once, each on a connection of its own opened for it: 400 of them
// from one address (127.0.0.1), or spread over eight (127.0.0.1 to 127.0.0.8), on the server's
// default limits. Each connection sends its request as soon as it is open, then waits for the
// answer. Per iteration: `ok` answered 200, `busy` answered 503 (over the connection caps, with
// a time to retry), `other` any other answer, `lost` closed or silent for 30 s without an
// answer. Arg 0: addresses; arg 1: how long each callback computes, in milliseconds.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "raw_socket.h"
#include "web/dash_handler.h"
#include "web/resources.h"
#include "web/server.h"

using namespace kalvora::web;
using kalvora::bench::Socket;
using namespace std::chrono_literals;

namespace {

constexpr int clients = 400;

std::string callback_request(int value) {
  const std::string body =
      fmt::format(R"({{"output":"out.children","inputs":[{{"id":"in","property":"value","value":{}}}]}})", value);
  return fmt::format("POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: {}\r\n\r\n{}",
                     body.size(), body);
}

void BM_CallbacksAtOnce(benchmark::State& state) {
  raise_open_file_limit();
  const int addresses = static_cast<int>(state.range(0));
  const auto computing_time = std::chrono::milliseconds(state.range(1));
  Application app("burst", html::Div(Json{{"id", "app"}}));
  app.callback(Output("out", "children"), {Input("in", "value")}, {}, [&](const CallbackArgs& a) -> CallbackResult {
    std::this_thread::sleep_for(computing_time);
    return {a.input(0)};
  });
  DashHandler site(app, {default_asset_dir(), false});
  HttpServer server(site);
  const int port = server.bind("127.0.0.1", 0);
  std::thread serving([&] { server.run(); });

  double ok = 0, busy = 0, other = 0, lost = 0, most_lost = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<Socket>> sockets;
    for (int i = 0; i < clients; ++i) {
      sockets.push_back(std::make_unique<Socket>(port, fmt::format("127.0.0.{}", 1 + i % addresses)));
      sockets.back()->send(callback_request(i));
    }
    // The answers wait in the sockets: reading them one after the other misses none.
    const auto until = std::chrono::steady_clock::now() + 30s;
    int lost_now = 0;
    for (const auto& socket : sockets) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      const std::string answer = socket->read_answer(std::max(left, 0ms));
      if (answer.starts_with("HTTP/1.1 200 ")) ++ok;
      else if (answer.starts_with("HTTP/1.1 503 ") && answer.find("\r\nRetry-After: ") != std::string::npos) ++busy;
      else if (!answer.empty()) ++other;
      else ++lost_now;
    }
    lost += lost_now;
    most_lost = std::max<double>(most_lost, lost_now);
    state.PauseTiming();
    sockets.clear();
    // The server sees every client leave before the next burst.
    while (server.computing() > 0) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(500ms);
    state.ResumeTiming();
  }
  const auto per_burst = [](double n) { return benchmark::Counter(n, benchmark::Counter::kAvgIterations); };
  state.counters["ok"] = per_burst(ok);
  state.counters["busy"] = per_burst(busy);
  state.counters["other"] = per_burst(other);
  state.counters["lost"] = per_burst(lost);
  state.counters["most_lost"] = most_lost;
  server.stop();
  serving.join();
}

}  // namespace

BENCHMARK(BM_CallbacksAtOnce)
    ->ArgsProduct({{1, 8}, {0, 20}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
