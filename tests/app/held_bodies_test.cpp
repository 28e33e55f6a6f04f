// The budget of request bodies held at once is held only by bytes that have come, and calls that
// wait for a run cannot fill it: clients that send a header announcing the largest body, or a body
// in chunks, and then nothing, and calls padded to the largest body or by the thousand, waiting
// for a run held at a step, leave a cheap callback from another address answered; every call that
// waits is answered once the run ends, and the server's memory stays far below a gigabyte.
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "served_kalvora.h"
#include "support/raw_client.h"

namespace kalvora::app {
namespace {

using namespace testing;
using kalvora::testing::RawClient;

class HeldBodies : public callbacks::testing::TempFolderTest {};

// The largest body kalvora takes by default (--max-request-mb).
constexpr std::size_t largest_body = std::size_t{8} << 20;

// `body` (a JSON object) with a member its callback does not read, `bytes` long in all.
std::string padded(const std::string& body, std::size_t bytes) {
  const std::string open = R"({"padding":")", close = "\",";
  return open + std::string(bytes - body.size() - open.size() - close.size(), 'p') + close + body.substr(1);
}

// The peak resident memory of `pid` so far, in bytes.
std::size_t peak_memory(pid_t pid) {
  std::ifstream status(fs::path("/proc") / std::to_string(pid) / "status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// As many open files as the system lets this process have: a thousand clients and more.
void open_files_to_the_limit() {
  rlimit files{};
  if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
}

TEST_F(HeldBodies, NeitherBytesNotSentNorCallsThatWaitKeepOtherCallbacksOut) {
  open_files_to_the_limit();
  GatedProject project(dir_ / "project", dir_ / "log");
  ASSERT_TRUE(project.ready()) << project.kalvora().process().ending(patience);
  const int port = project.port();
  const std::string& paths = project.paths();
  const auto cheap_call_status = [&] {
    RawClient probe(port, {"127.0.4.1"});
    return probe.send(post(cheap_callback())) ? status_of(probe.read_answer(patience)) : "not sent";
  };

  // Headers that announce the largest body, or one in chunks, and nothing after them.
  for (const int silent : {8, 64}) {
    SCOPED_TRACE(fmt::format("{} clients sending a header alone", silent));
    std::vector<std::unique_ptr<RawClient>> headers;
    for (int i = 0; i < silent; ++i) {
      headers.push_back(std::make_unique<RawClient>(port, RawClient::Options{fmt::format("127.0.5.{}", 1 + i % 8).c_str()}));
      const std::string framing =
          i % 2 ? "Transfer-Encoding: chunked" : fmt::format("Content-Length: {}", largest_body);
      ASSERT_TRUE(headers.back()->send("POST /_dash-update-component HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Content-Type: application/json\r\n" + framing + "\r\n\r\n"));
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(cheap_call_status(), "HTTP/1.1 200 OK");
  }

  // Calls of a run held at a step, padded to the largest body, then a thousand padded to 64 KB.
  struct Round {
    int calls, addresses;
    std::size_t bytes;
  };
  for (const Round round : {Round{8, 8, largest_body - 1024}, Round{1024, 32, 64 << 10}}) {
    SCOPED_TRACE(fmt::format("{} calls of {} bytes waiting", round.calls, round.bytes));
    auto pressed = project.held_clustering_press();
    ASSERT_TRUE(project.held());

    const std::string request = post(padded(clustering_call(paths, "clustering-source-dropdown.options"), round.bytes));
    std::vector<std::unique_ptr<RawClient>> callers;
    for (int i = 0; i < round.calls; ++i) {
      const std::string from = fmt::format("127.0.6.{}", 1 + i % round.addresses);
      callers.push_back(std::make_unique<RawClient>(port, RawClient::Options{from.c_str()}));
      ASSERT_TRUE(callers.back()->send(request)) << i;
    }
    std::this_thread::sleep_for(1s);
    // Every call waits for the run: none was refused for the bodies the others sent.
    for (std::size_t i = 0; i < callers.size(); ++i) EXPECT_EQ(callers[i]->read_answer(1ms), "") << i;
    EXPECT_EQ(cheap_call_status(), "HTTP/1.1 200 OK");
    EXPECT_TRUE(project.held()) << "the run ended before the cheap call was answered";

    project.let_through();
    EXPECT_EQ(pressed.get(), 200);
    for (std::size_t i = 0; i < callers.size(); ++i) {
      const std::string answer = callers[i]->read_answer(patience);
      EXPECT_EQ(status_of(answer), "HTTP/1.1 200 OK") << i;
      EXPECT_NE(answer.find("FeatureClustering/summary.txt"), std::string::npos) << i;
    }
  }
  Served& kalvora = project.kalvora();
  const std::size_t peak = peak_memory(kalvora.process().pid());
  EXPECT_GT(peak, 0u);
  EXPECT_LT(peak, std::size_t{512} << 20) << "the server peaked at " << (peak >> 20) << " MB";
  kalvora.process().signal(SIGINT);
  EXPECT_EQ(kalvora.process().ending(patience), "exit 0");
}

}  // namespace
}  // namespace kalvora::app
