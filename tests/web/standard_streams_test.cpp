// Lines to an error stream that refuses them for a while (a full disk under the log file, a
// pipe whose reader has gone): each refused line is lost alone, the process goes on, and the
// next line that can be written is.
#include "web/standard_streams.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace kalvora::web {
namespace {

using callbacks::testing::TempFolderTest;

class StandardStreams : public TempFolderTest {};

// In a child of its own, as the guard changes the whole process: a line to each refusing
// stream, then one to `log`. The child's exit status: 0 once it wrote the last line; -1 when
// no child could be made.
int lines_after_refusals(const std::string& log) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    guard_standard_streams();
    ::dup2(::open("/dev/full", O_WRONLY), 2);
    std::cerr << "refused by a full disk" << std::endl;
    int readerless[2];
    if (::pipe(readerless) != 0) ::_exit(2);
    ::close(readerless[0]);
    ::dup2(readerless[1], 2);
    std::cerr << "refused by a pipe without reader" << std::endl;
    ::dup2(::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
    std::cerr << "written" << std::endl;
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
