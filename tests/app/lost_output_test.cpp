// A serving kalvora whose output goes away: the reader of its pipe ends (`... | head -1`, or
// `... | tee LOG` when Ctrl-C ends tee first), its output is closed from the start, its terminal
// closes. None of these may end it or send its lines where they do not belong; a closed
// terminal stops it as Ctrl-C would, unless the hangup was ignored from the start (nohup).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <future>
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "generated_project.h"
#include "served_kalvora.h"

namespace kalvora::app {
namespace {

using namespace testing;

// Reads `fd` until `text` has come, the writer closed, or the patience ran out; what came.
std::string read_until(int fd, const std::string& text) {
  std::string got;
  char chunk[4096];
  for (const auto until = std::chrono::steady_clock::now() + patience; got.find(text) == std::string::npos;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

// Both output streams into the write end of `pipe_fds`.
ChildProcess::Setup output_to_pipe(const int (&pipe_fds)[2]) {
  return [&pipe_fds](posix_spawn_file_actions_t& files, posix_spawnattr_t&) {
    posix_spawn_file_actions_adddup2(&files, pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&files, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&files, pipe_fds[0]);
  };
}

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
    if (gone == Gone::after_first_line) read_until(pipe_fds[0], "\n");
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
      const std::string said = read_until(pipe_fds[0], "Feature clustering:");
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
    // A session of its own whose controlling terminal is the new one, as a login shell's child.
    Served kalvora(paths, [&side, nohup](posix_spawn_file_actions_t& files, posix_spawnattr_t& attributes) {
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
      if (nohup) kalvora::testing::keep_disposition(attributes, SIGHUP);
      for (const int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&files, fd, side.c_str(), O_RDWR, 0);
    });
    if (nohup) ::sigaction(SIGHUP, &before, nullptr);
    const int port = kalvora.port();
    ASSERT_NE(port, 0) << kalvora.process().ending(patience);
    read_until(terminal, "(Ctrl-C stops)");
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
