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
  LogOutput log(pipe.write, 16 * 1024, 1024);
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
// server says what it lost after a burst.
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
      LogOutput log(pipe.write, 64, 16);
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

// A line longer than a line may be, however it comes, keeps its beginning and says it was cut;
// it is not lost, and no lost line is told, the output taking every line.
TEST(LogOutput, ALineTooLongIsCutAndSaysSoAndNoLineIsLost) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> writes;  // text, more
    std::string kept;
    std::size_t bytes;
  };
  const std::string huge(1 << 20, 'x');  // longer than the whole queue
  std::vector<std::pair<std::string, std::string>> pieces{{"head ", ""}};
  for (int i = 0; i < 20; ++i) pieces.emplace_back(std::string(300, 'p'), "");
  pieces.emplace_back("\n", "");
  std::string accents = "a";
  for (int i = 0; i < 2000; ++i) accents += "\u00e9";
  const std::vector<Case> cases{
      {"one line in one piece, longer than the queue", {{"error: ", huge + "\n"}}, "error: " + huge.substr(0, 1017),
       7 + huge.size()},
      {"one line in many short pieces", pieces, "head " + std::string(1019, 'p'), 6005},
      {"cut inside a character", {{accents + "\n", ""}}, accents.substr(0, 1023), accents.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pipe pipe;
    ASSERT_GE(pipe.read, 0);
    std::string came;
    std::thread reader([&] { came = read_until(pipe.read, "after\n", patience); });
    {
      LogOutput log(pipe.write, 4096, 1024);
      log.write("before\n");
      for (const auto& [text, more] : c.writes) log.write(text, more);
      log.write("after\n");
      EXPECT_TRUE(log.drain(patience));
    }
    reader.join();
    EXPECT_EQ(came, fmt::format("before\n{}... [cut: a line of {} bytes]\nafter\n", c.kept, c.bytes))
        << came.substr(0, 200);
  }
}

// The line telling of lost lines says why they were lost: while the output took none, and while
// it took lines all along, only slower than they came (it did not "take none").
TEST(LogOutput, TheLostLinesAreToldWithWhatTheOutputDidMeanwhile) {
  Pipe pipe;
  ASSERT_GE(pipe.read, 0);
  // The output takes nothing at first: its pipe is full.
  ASSERT_EQ(::fcntl(pipe.write, F_SETFL, O_NONBLOCK), 0);
  while (::write(pipe.write, "filler\n", 7) == 7) {
  }
  ASSERT_EQ(::fcntl(pipe.write, F_SETFL, 0), 0);
  std::atomic<bool> writing{true};
  std::string came;
  std::thread reader([&] {
    std::this_thread::sleep_for(200ms);
    // Then it takes a little at a time, all along, while lines keep coming.
    char chunk[512];
    for (const auto until = std::chrono::steady_clock::now() + 500ms; std::chrono::steady_clock::now() < until;) {
      const ssize_t n = ::read(pipe.read, chunk, sizeof chunk);
      if (n <= 0) break;
      came.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(1ms);
    }
    writing = false;
    came += read_until(pipe.read, "after\n", patience);
  });
  int sent = 0;
  {
    // A queue of many writes to the output, each counted as it goes.
    LogOutput log(pipe.write, 64 * 1024, 1024);
    for (; writing; ++sent) log.write(fmt::format("line {}\n", sent));
    // What waited goes, and the last loss is told, before the line after them.
    EXPECT_TRUE(log.drain(patience));
    log.write("after\n");
    EXPECT_TRUE(log.drain(patience));
  }
  reader.join();
  const std::regex stalled("kalvora: ([0-9]+) log lines? lost while the output took none");
  const std::regex slow("kalvora: ([0-9]+) log lines? lost while the output took them slower than they came");
  const std::regex both(
      "kalvora: ([0-9]+) log lines lost: ([0-9]+) while the output took none, ([0-9]+) while the output took them "
      "slower than they came");
  std::istringstream text(came);
  int written = 0, lost = 0, lost_stalled = 0, lost_slowly = 0;
  for (std::string line; std::getline(text, line) && line != "after";) {
    std::smatch count;
    if (std::regex_match(line, count, slow)) {
      lost_slowly += std::stoi(count.str(1));
    } else if (std::regex_match(line, count, both)) {
      EXPECT_EQ(std::stoi(count.str(1)), std::stoi(count.str(2)) + std::stoi(count.str(3))) << line;
      lost_stalled += std::stoi(count.str(2));
      lost_slowly += std::stoi(count.str(3));
    } else if (std::regex_match(line, count, stalled)) {
      lost_stalled += std::stoi(count.str(1));
    } else if (line != "filler") {
      ASSERT_TRUE(line.starts_with("line ")) << line;
      ++written;
    }
  }
  lost = lost_stalled + lost_slowly;
  EXPECT_EQ(written + lost, sent);
  EXPECT_GT(lost_stalled, 0) << "no loss was told as the output taking none, though it took none at first";
  EXPECT_GT(lost_slowly, 0) << "every loss was told as the output taking none, though it took lines all along";
}

}  // namespace
}  // namespace kalvora::web
