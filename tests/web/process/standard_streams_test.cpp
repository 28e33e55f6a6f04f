// Lines to an error stream that refuses them for a while (a full disk under the log file, a
// pipe whose reader has gone): each refused line is lost alone, the process goes on, and the
// next line that can be written is.
#include "web/process/standard_streams.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"
#include "web/process/log_output.h"

namespace kalvora::web {
namespace {

using callbacks::testing::TempFolderTest;

class StandardStreams : public TempFolderTest {};

// In a child of its own, as the guard changes the whole process: a line to each refusing
// stream, then one to `log`, each handed to its stream before the next is switched in. The
// child's exit status: 0 once it wrote the last line; -1 when no child could be made.
int lines_after_refusals(const std::string& log) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    guard_standard_streams();
    const auto written_to = [](int fd, const char* line) {
      ::dup2(fd, 2);
      std::cerr << line << std::endl;
      if (!standard_error_log().drain(std::chrono::seconds(60))) ::_exit(3);
    };
    written_to(::open("/dev/full", O_WRONLY), "refused by a full disk");
    int readerless[2];
    if (::pipe(readerless) != 0) ::_exit(2);
    ::close(readerless[0]);
    written_to(readerless[1], "refused by a pipe without reader");
    written_to(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), "written");
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(StandardStreams, ARefusedLineIsLostAloneAndTheNextIsWritten) {
  const std::string log = path("log.txt");
  EXPECT_EQ(lines_after_refusals(log), 0);
  EXPECT_EQ(callbacks::testing::read_file(log), "written\n");
}

}  // namespace
}  // namespace kalvora::web
