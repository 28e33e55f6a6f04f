// A serving kalvora whose output goes away: the reader of its pipe ends (`... | head -1`, or
// `... | tee LOG` when Ctrl-C ends tee first), its output is closed from the start, its terminal
// closes. None of these may end it or send its lines where they do not belong; a closed
// terminal stops it as Ctrl-C would, unless the hangup was ignored from the start (nohup).
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "generated_project.h"
#include "served_kalvora.h"
#include "support/read_until.h"

namespace kalvora::app {
namespace {

using namespace testing;
using kalvora::testing::read_until;

class LostOutput : public callbacks::testing::TempFolderTest {
 protected:
  // A project whose clustering runs a while: Ward's method over 6,000 features.
  std::string project() { return bench::write_generated_project(dir_ / "project", 40, 6000); }
  std::string lock_file() const { return (dir_ / "project" / "output" / ".kalvora.lock").string(); }

  // What a user asks of the server, answered: the page and its first callback.
  static void serves(int port, const std::string& paths) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(patience);
    const auto page = client.Get("/");
    EXPECT_TRUE(page && page->status == 200);
    const auto loaded = client.Post("/_dash-update-component", first_load(paths), "application/json");
    EXPECT_TRUE(loaded && loaded->status == 200);
  }
};

// The reader of its pipe gone at any moment, idle or during a run: it serves on, and Ctrl-C
// stops it cleanly.
TEST_F(LostOutput, APipeWithoutReaderNeitherEndsNorStopsTheServer) {
  const std::string paths = project();
  enum class Gone { at_start, after_first_line, during_a_run };
  const std::pair<const char*, Gone> cases[] = {{"closed before the first line", Gone::at_start},
                                                {"closed after the first line (head -1)", Gone::after_first_line},
                                                {"closed during a run, then Ctrl-C (tee first)", Gone::during_a_run}};
  for (const auto& [name, gone] : cases) {
    SCOPED_TRACE(name);
    int pipe_fds[2];
    ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
    Served kalvora(paths, output_to_pipe(pipe_fds));
    ::close(pipe_fds[1]);
    if (gone == Gone::after_first_line) read_until(pipe_fds[0], "\n", patience);
    if (gone != Gone::during_a_run) ::close(pipe_fds[0]);
    const int port = kalvora.port();
    ASSERT_NE(port, 0) << kalvora.process().ending(patience);
    serves(port, paths);
    std::future<httplib::Result> pressed;
    if (gone == Gone::during_a_run) {
      httplib::Client client("127.0.0.1", port);
      client.set_read_timeout(patience);
      pressed = std::async(std::launch::async, [&] {
        return client.Post("/_dash-update-component", clustering_press(paths), "application/json");
      });
      const std::string said = read_until(pipe_fds[0], "Feature clustering:", patience);
      ::close(pipe_fds[0]);
      ASSERT_NE(said.find("Feature clustering:"), std::string::npos) << said;
      kalvora.process().signal(SIGINT);
      EXPECT_EQ(kalvora.process().ending(patience), "exit 0");
      pressed.wait();
      continue;
    }
    kalvora.process().signal(SIGINT);
    EXPECT_EQ(kalvora.process().ending(patience), "exit 0");
  }
}

// The terminal `side` (its pseudo-terminal's other end) as the controlling terminal of a session
// of its own and its standard streams, as a login shell's child.
ChildProcess::Setup in_terminal(const std::string& side) {
  return [side](posix_spawn_file_actions_t& files, posix_spawnattr_t& attributes) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&files, fd, side.c_str(), O_RDWR, 0);
  };
}

// Its output stops taking lines (a pager not scrolled, a logger stalled, Ctrl-S in a terminal):
// every request is answered all the same, the lines that did not fit are counted and told once
// the output moves again, and Ctrl-C stops it while the output still takes nothing.
TEST_F(LostOutput, AnOutputThatTakesNothingHoldsNoRequestNorTheStop) {
  const std::string paths = bench::write_generated_project(dir_ / "small", 8, 20);
  struct Output {
    const char* what;
    int read = -1;                 // where its lines come
    ChildProcess::Setup setup;     // how kalvora is given it
    std::function<void()> stop;    // it takes no more lines
    std::function<void()> resume;  // it takes them again, as far as its reader reads
  };
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_TRUE(terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0);
  const auto typed = [terminal](const char* key) { ASSERT_EQ(::write(terminal, key, 1), 1); };
  const std::vector<Output> outputs{
      {"a pipe nobody reads", pipe_fds[0], output_to_pipe(pipe_fds), [] {}, [] {}},
      {"a terminal stopped with Ctrl-S", terminal, in_terminal(::ptsname(terminal)), [&] { typed("\x13"); },
       [&] { typed("\x11"); }},
  };
  for (const Output& output : outputs) {
    SCOPED_TRACE(output.what);
    Served kalvora(paths, output.setup);
    ::close(std::exchange(pipe_fds[1], -1));  // the server holds the writing end alone
    const int port = kalvora.port();
    ASSERT_NE(port, 0) << kalvora.process().ending(patience);
    read_until(output.read, "(Ctrl-C stops)", patience);
    output.stop();
    // Long addresses make long lines: the output and the server's queue of lines fill within a
    // few hundred requests.
    const std::string address = "/" + std::string(4000, 'a');
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_read_timeout(patience);
    const auto answered = [&](int requests) {
      int got = 0;
      for (int i = 0; i < requests; ++i) {
        const auto answer = client.Get(address);
        if (!answer || answer->status != 200) {
          ADD_FAILURE() << "request " << i << ": " << (answer ? std::to_string(answer->status) : to_string(answer.error()));
          break;
        }
        ++got;
      }
      return got;
    };
    constexpr int requests = 2000;
    ASSERT_EQ(answered(requests), requests);

    // The output moves again: the lines that waited come, and each request's line either came
    // or was counted where it was lost. Until the lines that waited have gone, a new line may
    // find no room: requests are sent until one's line comes.
    std::string came;
    std::atomic<bool> seen{false};
    std::thread reader([&] {
      came = read_until(output.read, "/after-", patience);
      came += read_until(output.read, "\n", patience);
      seen = true;
    });
    output.resume();
    int after = 0;
    for (const auto until = std::chrono::steady_clock::now() + patience; !seen && std::chrono::steady_clock::now() < until;) {
      const auto answer = client.Get("/after-" + std::to_string(++after));
      if (!answer || answer->status != 200) {
        ADD_FAILURE() << "not answered while the output moved";
        break;
      }
      std::this_thread::sleep_for(50ms);
    }
    reader.join();
    const std::size_t first_after = came.find("GET /after-");
    ASSERT_NE(first_after, std::string::npos) << came.substr(0, 300);
    const int came_after = std::stoi(came.substr(first_after + 11));
    // Lost while it took none; and, once it moved again, while it took the lines that had waited.
    const std::regex told("kalvora: ([0-9]+) log lines? lost[ :].*\r?");
    std::istringstream lines(came.substr(0, first_after));
    int logged = 0, lost = 0;
    for (std::string line; std::getline(lines, line);) {
      std::smatch count;
      if (std::regex_match(line, count, told)) lost += std::stoi(count.str(1));
      if (line.starts_with("GET " + address + " 200 ")) ++logged;
    }
    EXPECT_GT(lost, 0);
    // The lines of the requests sent before the line that came, and of those sent while it waited.
    EXPECT_EQ(logged + lost, requests + came_after - 1);

    // Taking nothing again: Ctrl-C stops it all the same.
    output.stop();
    ASSERT_EQ(answered(requests), requests);
    kalvora.process().signal(SIGINT);
    EXPECT_EQ(kalvora.process().ending(patience), "exit 0");
  }
  ::close(pipe_fds[0]);
  ::close(terminal);
}

// Started with its output closed, it serves and stops, and no file it opens takes the place of
// its output: its lock file holds its process id, not its lines.
TEST_F(LostOutput, ClosedFromTheStartItServesAndKeepsItsLinesOutOfItsFiles) {
  const std::string paths = project();
  Served kalvora(paths, [](posix_spawn_file_actions_t& files, posix_spawnattr_t&) {
    posix_spawn_file_actions_addclose(&files, 1);
    posix_spawn_file_actions_addclose(&files, 2);
  });
  const int port = kalvora.port();
  ASSERT_NE(port, 0) << kalvora.process().ending(patience);
  serves(port, paths);
  EXPECT_EQ(callbacks::testing::read_file(lock_file()), std::to_string(kalvora.process().pid()) + "\n");
  kalvora.process().signal(SIGINT);
  EXPECT_EQ(kalvora.process().ending(patience), "exit 0");
}

// Its terminal closes (the window shut, the connection to the machine lost): it stops as Ctrl-C
// stops it, or, started under nohup, serves on.
TEST_F(LostOutput, AClosedTerminalStopsItUnlessTheHangupWasIgnored) {
  const std::string paths = project();
  for (const bool nohup : {false, true}) {
    SCOPED_TRACE(nohup ? "under nohup" : "in a terminal");
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string side = ::ptsname(terminal);
    // The signal's disposition as the shell's nohup leaves it, inherited across the start.
    struct sigaction ignore {}, before {};
    ignore.sa_handler = SIG_IGN;
    if (nohup) ::sigaction(SIGHUP, &ignore, &before);
    Served kalvora(paths, [&side, nohup](posix_spawn_file_actions_t& files, posix_spawnattr_t& attributes) {
      in_terminal(side)(files, attributes);
      if (nohup) kalvora::testing::keep_disposition(attributes, SIGHUP);
    });
    if (nohup) ::sigaction(SIGHUP, &before, nullptr);
    const int port = kalvora.port();
    ASSERT_NE(port, 0) << kalvora.process().ending(patience);
    read_until(terminal, "(Ctrl-C stops)", patience);
    serves(port, paths);
    ::close(terminal);
    if (!nohup) {
      EXPECT_EQ(kalvora.process().ending(patience), "exit 0");
      continue;
    }
    serves(port, paths);
    EXPECT_FALSE(kalvora.process().ended());
    kalvora.process().signal(SIGINT);
    EXPECT_EQ(kalvora.process().ending(patience), "exit 0");
  }
}

}  // namespace
}  // namespace kalvora::app
