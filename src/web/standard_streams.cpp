#include "web/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <streambuf>

namespace kalvora::web {

namespace {

// Hands every piece to stdio's stderr, which is unbuffered and locked per call (so the pieces
// of threads do not tear each other), and reports it written whatever came of it.
class DroppingStderr final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) std::fputc(traits_type::to_char_type(c), stderr);
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    std::fwrite(text, 1, static_cast<std::size_t>(size), stderr);
    return size;
  }
  int sync() override {
    std::fflush(stderr);
    return 0;
  }
};

void open_if_closed(int fd) {
  if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) return;
  // open() takes the lowest free number, which is this one while the lower ones are open.
  const int opened = ::open("/dev/null", O_RDWR);
  if (opened < 0 || opened == fd) return;
  ::dup2(opened, fd);
  ::close(opened);
}

}  // namespace

void guard_standard_streams() {
  for (const int fd : {0, 1, 2}) open_if_closed(fd);
  std::signal(SIGPIPE, SIG_IGN);
  // Never destroyed: std::cerr is flushed at exit, after every static of ours has gone.
  static auto* dropping = new DroppingStderr;
  std::cerr.rdbuf(dropping);
}

}  // namespace kalvora::web
