// What a request header sent one byte at a time costs the server's I/O thread, per byte, as what
// it holds of one line grows: CPU per byte should not grow with it. Arg 0, the shape: 0 a field
// of blank folded lines (" " after each line end, adding nothing to its value), 1 one field
// without end, 2 ordinary fields of 400 bytes, 3 a request line whose address has no end; its
// bytes sent as far as arg 1 kilobytes, or just within the cap that would refuse them.
// BM_HeaderDrip: a read per byte through the connection's own header path (buffer, feed,
// parser), timed on this thread. `ns_per_byte`: CPU per byte.
// BM_HeaderDripServed: the same bytes written to a served site (echo_site.h) one per write, 40 us
// apart so that the server reads each alone, then the header ended and its answer read.
// `server_ns_per_byte`: the process's CPU but this client thread's, per byte sent.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <fmt/format.h>

#include "echo_site.h"
#include "raw_socket.h"
#include "web/http/header_feed.h"
#include "web/http/limits.h"
#include "web/http/request_parser.h"

using namespace kalvora;
using namespace std::chrono_literals;

namespace {

namespace http = boost::beast::http;

const std::string head = "GET /_dash-layout HTTP/1.1\r\nHost: 127.0.0.1\r\n";

enum Shape { blank_folds, field_without_end, ordinary_fields, address_without_end };

// The bytes sent of arg 0's shape, as far as arg 1 kilobytes allow, in whole units, and what
// ends the header after them.
struct Drip {
  std::string sent;
  std::string end;
};

Drip drip(const benchmark::State& state) {
  const web::ConnectionLimits limits;
  const auto shape = static_cast<Shape>(state.range(0));
  const auto bytes = static_cast<std::size_t>(state.range(1)) * 1024;
  // Room left under the caps for the end of the header.
  constexpr std::size_t room = 64;
  switch (shape) {
    case blank_folds: {
      Drip d{head + "X-Blank: v", "\r\n\r\n"};
      while (d.sent.size() + 3 <= std::min(bytes, limits.max_header_bytes - room)) d.sent += "\r\n ";
      return d;
    }
    case field_without_end: {
      Drip d{head + "X-Big: ", "\r\n\r\n"};
      d.sent.resize(std::min(bytes, head.size() + limits.max_header_line - room), 'b');
      return d;
    }
    case ordinary_fields: {
      Drip d{head, "\r\n"};
      for (int i = 0; d.sent.size() + 400 <= std::min(bytes, limits.max_header_bytes - room); ++i) {
        const std::string name = fmt::format("X-Filler-{:03}: ", i);
        d.sent += name + std::string(400 - name.size() - 2, 'f') + "\r\n";
      }
      return d;
    }
    case address_without_end: {
      Drip d{"GET /", " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
      d.sent.resize(std::min(bytes, limits.max_target - room), 'a');
      return d;
    }
  }
  return {};
}

double cpu_ns(clockid_t clock) {
  timespec t{};
  ::clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The connection's header path, as one of its reads runs it.
class HeaderPath {
 public:
  explicit HeaderPath(const web::ConnectionLimits& limits) : feed_(limits), parser_(limits) { feed_.restart(); }
  // Takes what `unparsed` holds that the parser may have, as the connection does; returns the
  // bytes taken.
  std::size_t put(boost::asio::const_buffer unparsed, boost::system::error_code& error) {
    return feed_.put(parser_, unparsed, error);
  }

 private:
  web::HeaderFeed feed_;
  web::RequestParser parser_;
};

void BM_HeaderDrip(benchmark::State& state) {
  const web::ConnectionLimits limits;
  const Drip d = drip(state);
  double cpu = 0;
  for (auto _ : state) {
    const double start = cpu_ns(CLOCK_THREAD_CPUTIME_ID);
    HeaderPath path(limits);
    // As large as the connection's, and grown and moved as it grows and moves it.
    boost::beast::flat_buffer buffer(limits.max_header_bytes + 16 * 1024);
    for (const char byte : d.sent) {
      const auto space = buffer.prepare(std::min<std::size_t>(512, buffer.max_size() - buffer.size()));
      *static_cast<char*>(space.data()) = byte;
      buffer.commit(1);
      boost::system::error_code error;
      buffer.consume(path.put(buffer.data(), error));
      if (error != http::error::need_more) return state.SkipWithError(("refused: " + error.message()).c_str());
    }
    cpu += cpu_ns(CLOCK_THREAD_CPUTIME_ID) - start;
  }
  state.counters["bytes"] = static_cast<double>(d.sent.size());
  state.counters["ns_per_byte"] = cpu / static_cast<double>(state.iterations()) / static_cast<double>(d.sent.size());
}

void BM_HeaderDripServed(benchmark::State& state) {
  bench::EchoSite site;
  const Drip d = drip(state);
  double server_cpu = 0;
  for (auto _ : state) {
    bench::Socket client(site.port, "127.0.0.1");
    const double process = cpu_ns(CLOCK_PROCESS_CPUTIME_ID), own = cpu_ns(CLOCK_THREAD_CPUTIME_ID);
    for (const char byte : d.sent) {
      if (!client.send(std::string(1, byte))) return state.SkipWithError("the server closed the connection");
      std::this_thread::sleep_for(40us);
    }
    client.send(d.end);
    const std::string answer = client.read_answer(10s);
    server_cpu += (cpu_ns(CLOCK_PROCESS_CPUTIME_ID) - process) - (cpu_ns(CLOCK_THREAD_CPUTIME_ID) - own);
    if (!answer.starts_with("HTTP/1.1 200 ") && !answer.starts_with("HTTP/1.1 404 "))
      return state.SkipWithError(("answered " + answer.substr(0, answer.find('\r'))).c_str());
  }
  state.counters["bytes"] = static_cast<double>(d.sent.size());
  state.counters["server_ns_per_byte"] =
      server_cpu / static_cast<double>(state.iterations()) / static_cast<double>(d.sent.size());
}

void held_sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"shape", "kb"});
  for (const Shape shape : {blank_folds, ordinary_fields}) b->ArgsProduct({{shape}, {2, 4, 8, 16, 32}});
  for (const Shape shape : {field_without_end, address_without_end}) b->ArgsProduct({{shape}, {2, 4, 8}});
}

}  // namespace

BENCHMARK(BM_HeaderDrip)->Apply(held_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderDripServed)->Apply(held_sizes)->Iterations(2)->Unit(benchmark::kMillisecond);
