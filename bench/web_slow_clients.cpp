// How long a normal callback waits while slow clients hold connections: 200 that send a body
// one byte every 5 s, 200 that never read a 4 MB answer, and 200 kept alive with a request
// every 4 s, on the server's default limits. Two ways they may come: each kind from a few
// addresses of its own (every connection held, none over the per-address cap), or all from
// the callback's own address 127.0.0.1 (the per-address cap lets the oldest go). Each iteration
// opens a connection, sends the callback and reads its answer; `max_ms` is the slowest,
// `peak_mb` the process's peak resident memory (the server's buffers and the answers held for
// the clients that do not read them).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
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

constexpr int each = 200;
constexpr std::size_t big_answer = std::size_t{4} << 20;

std::string callback_request(const std::string& output, const std::string& input, const std::string& value) {
  const std::string body = fmt::format(R"({{"output":"{}.children","inputs":[{{"id":"{}","property":"value","value":{}}}]}})",
                                       output, input, value);
  return fmt::format("POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: {}\r\n\r\n{}",
                     body.size(), body);
}

const std::string layout_request = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// VmHWM of this process, in megabytes.
double peak_megabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
  return 0;
}

// Arg 0: each kind from four addresses of its own; 1: all from 127.0.0.1.
void BM_CallbackBesideSlowClients(benchmark::State& state) {
  raise_open_file_limit();
  Application app("slow clients", html::Div(Json{{"id", "app"}}));
  app.callback(Output("out", "children"), {Input("in", "value")}, {},
               [](const CallbackArgs& a) -> CallbackResult { return {a.input(0)}; });
  app.callback(Output("big", "children"), {Input("size", "value")}, {},
               [](const CallbackArgs& a) -> CallbackResult { return {Json(std::string(a.input(0).get<std::size_t>(), 'b'))}; });
  DashHandler site(app, {default_asset_dir(), false});
  HttpServer server(site);
  const int port = server.bind("127.0.0.1", 0);
  std::thread serving([&] { server.run(); });

  const bool shared = state.range(0) == 1;
  const auto address = [&](int kind, int i) { return shared ? std::string("127.0.0.1") : fmt::format("127.0.{}.{}", kind, 1 + i % 4); };
  const std::string trickled = fmt::format(R"({{"output":"out.children","inputs":[{{"id":"in","property":"value","value":"{}"}}]}})",
                                           std::string(100000, 't'));
  std::vector<std::unique_ptr<Socket>> trickling, deaf, kept;
  for (int i = 0; i < each; ++i) {
    trickling.push_back(std::make_unique<Socket>(port, address(1, i)));
    trickling.back()->send(fmt::format("POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                       "application/json\r\nContent-Length: {}\r\n\r\n{{",
                                       trickled.size()));
    deaf.push_back(std::make_unique<Socket>(port, address(2, i), 4096));
    deaf.back()->send(callback_request("big", "size", std::to_string(big_answer)));
    kept.push_back(std::make_unique<Socket>(port, address(3, i)));
    if (kept.back()->send(layout_request)) kept.back()->read_answer(5s);
  }
  // Measured once the 4 MB answers are computed: what is left is clients holding connections,
  // not callbacks computing.
  while (server.computing() > 0) std::this_thread::sleep_for(10ms);
  // The trickle and the keep-alive requests go on while the callbacks are measured.
  std::atomic<bool> going{true};
  std::thread slow([&] {
    for (int tick = 1; going; ++tick) {
      for (int step = 0; step < 10 && going; ++step) std::this_thread::sleep_for(100ms);
      if (tick % 4 == 0)
        for (const auto& c : kept)
          if (c->send(layout_request)) c->read_answer(1s);
      if (tick % 5 == 0)
        for (const auto& c : trickling) c->send("t");
    }
  });

  double slowest = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Socket normal(port, "127.0.0.1");
    normal.send(callback_request("out", "in", "7"));
    if (normal.read_answer(60s).empty()) state.SkipWithError("no answer within a minute");
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    slowest = std::max(slowest, ms);
    state.SetIterationTime(ms / 1000);
    state.PauseTiming();
    std::this_thread::sleep_for(200ms);
    state.ResumeTiming();
  }
  state.counters["max_ms"] = slowest;
  state.counters["peak_mb"] = peak_megabytes();
  going = false;
  slow.join();
  server.stop();
  serving.join();
}

}  // namespace

BENCHMARK(BM_CallbackBesideSlowClients)->Arg(0)->Arg(1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
