#include "web/process/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string_view>

#include "web/process/log_output.h"

namespace kalvora::web {

namespace {

// How long the last lines may take to go at exit: a moment, so that an output that takes none
// (a stopped terminal, a pipe nobody reads) does not hold up a stop.
constexpr std::chrono::milliseconds last_lines_time{200};

// Hands the lines written to std::cerr to the process's log output, each whole: a thread's
// pieces are gathered until its line ends (or it flushes a line drawn again in place), so the
// lines of threads writing at once are not torn into each other. Reports every piece written,
// whatever becomes of it, so the stream never turns failed.
class LoggedStderr final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char text = traits_type::to_char_type(c);
    xsputn(&text, 1);
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize size) override {
    std::string_view rest(text, static_cast<std::size_t>(size));
    // Each line whole in one write, with what the thread gathered of its beginning.
    for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
      standard_error_log().write(gathered.view(), rest.substr(0, end + 1));
      gathered.size = 0;
    }
    if (rest.size() > gathered.room()) {
      // A line longer than the room goes in pieces.
      standard_error_log().write(gathered.view(), rest);
      gathered.size = 0;
    } else {
      gathered.append(rest);
    }
    return size;
  }
  int sync() override {
    standard_error_log().write(gathered.view());
    gathered.size = 0;
    return 0;
  }

 private:
  // What a thread has written of a line not ended yet. Trivially destructible, so that a flush
  // at exit, after the threads' own objects are gone, still finds it.
  struct Gathered {
    std::array<char, 1024> text;
    std::size_t size = 0;
    std::string_view view() const { return {text.data(), size}; }
    std::size_t room() const { return text.size() - size; }
    void append(std::string_view piece) {
      std::copy(piece.begin(), piece.end(), text.begin() + static_cast<std::ptrdiff_t>(size));
      size += piece.size();
    }
  };
  static thread_local Gathered gathered;
};

thread_local LoggedStderr::Gathered LoggedStderr::gathered;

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
  static auto* logged = new LoggedStderr;
  std::cerr.rdbuf(logged);
  // A line goes when it ends or is flushed, not at every insertion.
  std::cerr.unsetf(std::ios::unitbuf);
  standard_error_log();
  std::atexit([] { finish_standard_error(); });
}

void finish_standard_error() {
  std::cerr.flush();
  standard_error_log().drain(last_lines_time);
}

}  // namespace kalvora::web
