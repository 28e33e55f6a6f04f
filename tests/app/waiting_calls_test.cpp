// Calls that wait for a run (the page asks a section's run again while a press computes, as
// another source chosen does) keep no other request waiting: with 200 of them during a run, from
// one address or from several, and half of their clients gone, the page and a cheap callback are
// answered while the run is still going; the gone clients' connections close; and once the run
// ends, each call left answers what the press wrote.
#include <signal.h>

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

class WaitingCalls : public callbacks::testing::TempFolderTest {};

// The sockets `pid` holds open.
std::size_t sockets_of(pid_t pid) {
  std::size_t count = 0;
  std::error_code error;
  for (const auto& fd : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "fd", error))
    count += fs::read_symlink(fd.path(), error).string().starts_with("socket:[");
  return count;
}

TEST_F(WaitingCalls, KeepNoOtherRequestWaitingAndGoWithTheirClients) {
  for (const int addresses : {1, 8}) {
    SCOPED_TRACE(fmt::format("from {} address(es)", addresses));
    GatedProject project(dir_ / fmt::format("project{}", addresses), dir_ / fmt::format("log{}", addresses));
    ASSERT_TRUE(project.ready()) << project.kalvora().process().ending(patience);
    Served& kalvora = project.kalvora();
    const int port = project.port();
    const std::string& paths = project.paths();

    // A press held while it writes its tables: the run is going.
    auto pressed = project.held_clustering_press();
    ASSERT_TRUE(project.held());

    const std::size_t before = sockets_of(kalvora.process().pid());
    std::vector<std::unique_ptr<RawClient>> callers;
    std::vector<std::string> sources;
    for (int i = 0; i < 200; ++i) {
      sources.push_back(fmt::format("127.0.3.{}", 1 + i % addresses));
      callers.push_back(std::make_unique<RawClient>(port, RawClient::Options{sources.back().c_str()}));
      ASSERT_TRUE(callers.back()->send(post(clustering_call(paths, "clustering-source-dropdown.options")))) << i;
    }
    std::this_thread::sleep_for(500ms);
    // Those the server answered at once (past its caps of waiting calls) are done; half of the
    // others go without their answers.
    std::vector<std::string> answers(callers.size());
    for (std::size_t i = 0; i < callers.size(); ++i) {
      answers[i] = callers[i]->read_answer(5ms);
      if (!answers[i].empty() || i % 2 == 0) callers[i].reset();
    }
    std::size_t staying = 0;
    for (const auto& caller : callers) staying += caller != nullptr;
    ASSERT_GT(staying, 0u);
    // The server closes the connections of the clients gone.
    for (int i = 0; i < 1000 && sockets_of(kalvora.process().pid()) > before + staying; ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_LE(sockets_of(kalvora.process().pid()), before + staying);
    // The page and a cheap callback, from another address and from the callers' own, while the
    // run is held.
    for (const std::string& from : {std::string("127.0.4.1"), sources.front()}) {
      SCOPED_TRACE(from);
      RawClient probe(port, {from.c_str()});
      ASSERT_TRUE(probe.send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
      EXPECT_EQ(status_of(probe.read_answer(30s)), "HTTP/1.1 200 OK");
      ASSERT_TRUE(probe.send(post(cheap_callback())));
      EXPECT_EQ(status_of(probe.read_answer(30s)), "HTTP/1.1 200 OK");
    }
    EXPECT_TRUE(project.held()) << "the run ended before the probes were answered";

    project.let_through();
    EXPECT_EQ(pressed.get(), 200);
    for (std::size_t i = 0; i < callers.size(); ++i) {
      if (!callers[i]) continue;
      const std::string answer = callers[i]->read_answer(patience);
      EXPECT_EQ(status_of(answer), "HTTP/1.1 200 OK") << i;
      EXPECT_NE(answer.find("FeatureClustering/summary.txt"), std::string::npos) << i;
    }
    callers.clear();
    kalvora.process().signal(SIGINT);
    EXPECT_EQ(kalvora.process().ending(patience), "exit 0");
  }
}

// The lines of `log` that hold `text`, once there are `count` of them or the patience is spent.
std::vector<std::string> lines_holding(const fs::path& log, const std::string& text, std::size_t count) {
  std::vector<std::string> found;
  for (const auto until = std::chrono::steady_clock::now() + patience; std::chrono::steady_clock::now() < until;) {
    found.clear();
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      if (line.find(text) != std::string::npos) found.push_back(line);
    if (found.size() >= count) break;
    std::this_thread::sleep_for(20ms);
  }
  return found;
}

// A call whose answer waited and never went leaves its line in the log as every answer does: its
// client gone, or the server stopped meanwhile.
TEST_F(WaitingCalls, ThoseEndedUnansweredAreLoggedWithWhy) {
  const fs::path log = dir_ / "log";
  GatedProject project(dir_ / "project", log);
  ASSERT_TRUE(project.ready()) << project.kalvora().process().ending(patience);
  auto pressed = project.held_clustering_press();
  ASSERT_TRUE(project.held());

  std::vector<std::unique_ptr<RawClient>> callers;
  for (int i = 0; i < 6; ++i) {
    callers.push_back(std::make_unique<RawClient>(project.port()));
    ASSERT_TRUE(callers.back()->send(post(clustering_call(project.paths(), "clustering-source-dropdown.options"))));
  }
  std::this_thread::sleep_for(500ms);
  for (const auto& caller : callers) ASSERT_EQ(caller->read_answer(1ms), "") << "a call answered without waiting";
  callers.resize(2);
  const std::string went = "POST /_dash-update-component 499 ";
  EXPECT_EQ(lines_holding(log, went, 4).size(), 4u);
  for (const std::string& line : lines_holding(log, went, 4))
    EXPECT_NE(line.find(" ms: not answered, the client went while its answer waited for a run"), std::string::npos) << line;

  project.kalvora().process().signal(SIGINT);
  EXPECT_EQ(project.kalvora().process().ending(patience), "exit 0");
  pressed.get();
  const auto stopped = lines_holding(log, "not answered, the server stopped while the answer waited for a run", 2);
  EXPECT_EQ(stopped.size(), 2u);
  for (const std::string& line : stopped) EXPECT_TRUE(line.starts_with("POST /_dash-update-component 503 ")) << line;
}

}  // namespace
}  // namespace kalvora::app
