// Lines to an output that stops taking them (a pipe nobody reads): the writers never wait, what
// does not fit is dropped and counted, and once the output moves again one line tells how many
// were lost, in the place where they were lost.
#include "web/process/log_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/read_until.h"

namespace kalvora::web {
namespace {

using namespace std::chrono_literals;
using kalvora::testing::read_until;

// Longer than anything here takes on a loaded machine: a bound against hanging, not a measure.
constexpr auto patience = 60s;

struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) read = fds[0], write = fds[1];
  }
  ~Pipe() {
    ::close(read);
    ::close(write);
  }
};

TEST(LogOutput, WritersNeverWaitOnAnOutputThatTakesNothingAndTheLostLinesAreTold) {
  Pipe pipe;
  ASSERT_GE(pipe.read, 0);
  // The output takes nothing more from the start: its pipe is full.
  ASSERT_EQ(::fcntl(pipe.write, F_SETFL, O_NONBLOCK), 0);
  while (::write(pipe.write, "filler\n", 7) == 7) {
  }
  ASSERT_EQ(::fcntl(pipe.write, F_SETFL, 0), 0);
  LogOutput log(pipe.write, 16 * 1024);
  // Four threads write far more than the queue holds, while nobody reads.
  constexpr int threads = 4, each = 5000;
  std::atomic<int> done{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) log.write(fmt::format("writer {} line {}\n", t, i));
      ++done;
    });
  const auto until = std::chrono::steady_clock::now() + patience;
  while (done < threads && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
  const int finished = done;
  if (finished < threads) {
    // Writers held by the output, the fault itself: the output goes, so that they end.
    std::signal(SIGPIPE, SIG_IGN);
    ::close(std::exchange(pipe.read, -1));
  }
  for (auto& writer : writers) writer.join();
  ASSERT_EQ(finished, threads) << "writers waited on an output that took nothing";
  EXPECT_FALSE(log.drain(100ms)) << "the output took nothing, yet the queue went";

  // The output moves again: what waited comes, then the count of what was lost, then the next.
  std::string came;
  std::thread reader([&] { came = read_until(pipe.read, "after\n", patience); });
  EXPECT_TRUE(log.drain(patience));
  log.write("after\n");
  reader.join();
  ASSERT_TRUE(came.ends_with("after\n")) << came.substr(came.size() > 200 ? came.size() - 200 : 0);
  // Every line either came, whole and in its writer's order, or was counted as lost where it was
  // lost; the last count comes right before the line after the output moved again.
  const std::regex told("kalvora: ([0-9]+) log lines? lost while the output took none");
  std::istringstream lines(came);
  std::vector<int> next(threads, 0);
  int written = 0, lost = 0;
  std::string line, previous;
  for (; std::getline(lines, line) && line != "after"; previous = line) {
    if (line == "filler") continue;
    std::smatch count;
    if (std::regex_match(line, count, told)) {
      lost += std::stoi(count.str(1));
      continue;
    }
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "writer %d line %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < threads) << line;
    EXPECT_GE(i, next[t]) << line;
    next[t] = i + 1;
    ++written;
  }
  EXPECT_TRUE(std::regex_match(previous, told)) << previous;
  EXPECT_GT(written, 0);
  EXPECT_EQ(written + lost, threads * each);
}

// Lost lines are told once the output takes lines again, though no line follows them: an idle
// server says what it lost after a burst, or after a line longer than its whole queue.
TEST(LogOutput, TheLostLinesAreToldWithoutWaitingForAnotherLine) {
  struct Case {
    const char* what;
    bool output_full;  // the output takes nothing until the test reads it
    std::vector<std::string> lines;
  };
  std::vector<std::string> burst;
  for (int i = 0; i < 40; ++i) burst.push_back(fmt::format("burst line {}\n", i));
  const std::vector<Case> cases{
      {"a burst past the queue while the output took none", true, burst},
      {"a line longer than the queue, the output taking lines", false, {"short\n", std::string(100, 'x') + "\n"}},
  };
  const std::regex told("kalvora: ([0-9]+) log lines? lost while the output took none");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    if (c.output_full) {
      ASSERT_EQ(::fcntl(pipe.write, F_SETFL, O_NONBLOCK), 0);
      while (::write(pipe.write, "filler\n", 7) == 7) {
      }
      ASSERT_EQ(::fcntl(pipe.write, F_SETFL, 0), 0);
    }
    std::string came;
    {
      LogOutput log(pipe.write, 64);
      for (const std::string& line : c.lines) log.write(line);
      // The output takes lines (again); what the log writes comes before the test's own end line.
      std::thread reader([&] { came = read_until(pipe.read, "end of the test\n", patience); });
      const bool told_all = log.drain(patience);
      ASSERT_EQ(::write(pipe.write, "end of the test\n", 16), 16);
      reader.join();
      ASSERT_TRUE(told_all);
    }
    std::istringstream lines(came);
    std::size_t written = 0, lost = 0;
    std::string line, previous;
    for (; std::getline(lines, line) && line != "end of the test"; previous = line) {
      std::smatch count;
      if (std::regex_match(line, count, told)) lost += std::stoul(count.str(1));
      else if (line != "filler") ++written;
    }
    EXPECT_GT(lost, 0u) << came.substr(came.size() > 300 ? came.size() - 300 : 0);
    EXPECT_EQ(written + lost, c.lines.size());
    EXPECT_TRUE(std::regex_match(previous, told)) << previous;
  }
}

}  // namespace
}  // namespace kalvora::web
