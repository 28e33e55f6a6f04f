// How long a normal callback waits while slow clients hold connections, on the server's
// default limits.
// BM_CallbackBesideSlowClients: 200 clients that send a body one byte every 5 s, 200 that never
// read a 4 MB answer, and 200 kept alive with a request every 4 s. Two ways they may come: each
// kind from a few addresses of its own (every connection held, none over the per-address cap),
// or all from the callback's own address 127.0.0.1 (the per-address cap lets the oldest go).
// Each iteration opens a connection, sends the callback and reads its answer; `max_ms` is the
// slowest, `peak_mb` the process's peak resident memory (the server's buffers and the answers
// held for the clients that do not read them).
// BM_PageBesideASilentFlood: a local process opens silent connections from the page's own
// address (127.0.0.1) at the rate of arg 0 a second, while a client like a browser's page sends a
// callback every 250 ms, three on its six kept-alive connections, the fourth on a new one, each
// sent again as a browser would (page_client.h). Each iteration is one callback, timed from its
// first try to its answer: `median_ms`, `max_ms`, `over_1s`, and the page's answers 503 (`busy`)
// and requests sent again after a kept-alive connection was closed (`resent`).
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

#include "echo_site.h"
#include "page_client.h"
#include "silent_flood.h"

using namespace kalvora::bench;
using namespace std::chrono_literals;

namespace {

constexpr int each = 200;
constexpr std::size_t big_answer = std::size_t{4} << 20;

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
  EchoSite site;
  const int port = site.port;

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
  while (site.computing() > 0) std::this_thread::sleep_for(10ms);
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
}

void BM_PageBesideASilentFlood(benchmark::State& state) {
  EchoSite site;
  std::vector<double> times;
  PageClient page(site.port, "127.0.0.1");
  {
    SilentFlood flood(site.port, {{"127.0.0.1"}, static_cast<double>(state.range(0)), 0});
    for (auto _ : state) {
      const int k = static_cast<int>(times.size());
      const double ms = page.callback(callback_request("out", "in", std::to_string(k)), k % 4 == 3);
      times.push_back(ms);
      state.SetIterationTime(std::max(ms, 0.0) / 1000);
      state.PauseTiming();
      std::this_thread::sleep_for(250ms);
      state.ResumeTiming();
    }
    state.counters["flood_opened"] = static_cast<double>(flood.opened());
  }
  report_answer_times(state, times);
  state.counters["busy"] = page.busy;
  state.counters["resent"] = page.resent;
  state.counters["failed"] = page.failed;
}

}  // namespace

BENCHMARK(BM_CallbackBesideSlowClients)->Arg(0)->Arg(1)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
// 80 callbacks, some 20 s of flood.
BENCHMARK(BM_PageBesideASilentFlood)->Arg(0)->Arg(70)->Arg(200)->Iterations(80)->UseManualTime()->Unit(benchmark::kMillisecond);
