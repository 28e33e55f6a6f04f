// Connection floods against the server's default limits.
// BM_CallbacksAtOnce: callbacks that all come at once, each on a connection of its own opened
// for it: 400 of them from one address (127.0.0.1), or spread over eight (127.0.0.1 to
// 127.0.0.8). Each connection sends its request as soon as it is open, or (arg 2 = 1) all are
// opened first and the requests sent after, then each waits for its answer. Per iteration: `ok`
// answered 200, `busy` answered 503 (over the connection caps, with a time to retry), `other`
// any other answer, `lost` closed or silent for 30 s without an answer. Arg 0: addresses; arg
// 1: how long each callback computes, in milliseconds.
// BM_CallbackBesideAReconnectingFlood: arg 0 silent clients spread over 250 addresses of
// 127.1/16, each opened again as soon as the server lets it go, while a callback from 127.0.0.1
// is sent every 100 ms on a new connection. Each iteration is one callback, timed to its
// answer: `median_ms`, `max_ms`, `over_1s`, and the flood's connections opened a second.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "echo_site.h"
#include "page_client.h"
#include "silent_flood.h"

using namespace kalvora::bench;
using namespace std::chrono_literals;

namespace {

constexpr int clients = 400;

void BM_CallbacksAtOnce(benchmark::State& state) {
  const int addresses = static_cast<int>(state.range(0));
  const bool sent_after = state.range(2) == 1;
  EchoSite site(std::chrono::milliseconds(state.range(1)));
  const auto request = [](int i) { return callback_request("out", "in", std::to_string(i)); };

  double ok = 0, busy = 0, other = 0, lost = 0, most_lost = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<Socket>> sockets;
    for (int i = 0; i < clients; ++i) {
      sockets.push_back(std::make_unique<Socket>(site.port, fmt::format("127.0.0.{}", 1 + i % addresses)));
      if (!sent_after) sockets.back()->send(request(i));
    }
    if (sent_after)
      for (int i = 0; i < clients; ++i) sockets[static_cast<std::size_t>(i)]->send(request(i));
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
    while (site.computing() > 0) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(500ms);
    state.ResumeTiming();
  }
  const auto per_burst = [](double n) { return benchmark::Counter(n, benchmark::Counter::kAvgIterations); };
  state.counters["ok"] = per_burst(ok);
  state.counters["busy"] = per_burst(busy);
  state.counters["other"] = per_burst(other);
  state.counters["lost"] = per_burst(lost);
  state.counters["most_lost"] = most_lost;
}

void BM_CallbackBesideAReconnectingFlood(benchmark::State& state) {
  EchoSite site;
  std::vector<std::string> addresses;
  for (int i = 0; i < 250; ++i) addresses.push_back(fmt::format("127.1.{}.{}", i / 200, 1 + i % 200));
  std::vector<double> times;
  SilentFlood flood(site.port, {addresses, 0, static_cast<std::size_t>(state.range(0))});
  std::this_thread::sleep_for(2s);  // the flood under way
  const std::size_t opened_before = flood.opened();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto sent = std::chrono::steady_clock::now();
    Socket page(site.port, "127.0.0.1");
    const bool answered = page.send(callback_request("out", "in", "7")) && page.read_answer(60s).starts_with("HTTP/1.1 200 ");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
    times.push_back(answered ? ms : -1);
    state.SetIterationTime(ms / 1000);
    state.PauseTiming();
    std::this_thread::sleep_for(100ms);
    state.ResumeTiming();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["flood_per_s"] = static_cast<double>(flood.opened() - opened_before) / seconds;
  report_answer_times(state, times);
}

}  // namespace

BENCHMARK(BM_CallbacksAtOnce)
    ->ArgsProduct({{1, 8}, {0, 20}, {0, 1}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
// 150 callbacks, some 15 s of flood; 0 clients for a quiet server.
BENCHMARK(BM_CallbackBesideAReconnectingFlood)->Arg(0)->Arg(3000)->Iterations(150)->UseManualTime()->Unit(benchmark::kMillisecond);
