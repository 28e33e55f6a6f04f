#include "web/process/log_output.h"

#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include "errors/excerpt.h"

namespace kalvora::web {

namespace {

// What the process's own output holds of lines its output has not taken: some ten thousand
// request lines, a moment's worth under load.
constexpr std::size_t standard_error_capacity = std::size_t{1} << 20;

// Its longest line: far more than any line of the server's says, and a small part of the queue.
constexpr std::size_t standard_error_longest_line = 16 * 1024;

// Bytes handed to the output in one write, so that what it takes is counted as it goes, not
// only once a whole queue has gone (a pipe takes a write of this size whole or not at all).
constexpr std::size_t write_piece = PIPE_BUF;

std::size_t lines_in(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Starts `run` with every signal blocked: the stop signals go to the threads that act on them,
// and none interrupts a write.
template <class Run>
std::thread signal_free_thread(Run run) {
  sigset_t all, before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread thread(std::move(run));
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return thread;
}

}  // namespace

LogOutput::LogOutput(int fd, std::size_t capacity, std::size_t longest_line)
    : fd_(fd),
      capacity_(capacity),
      longest_(std::max<std::size_t>(1, std::min(longest_line, capacity / 4))),
      thread_(signal_free_thread([this] { run(); })) {}

LogOutput::~LogOutput() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

std::string LogOutput::dropped_line(const Lost& lost) {
  const auto lines = [](std::size_t n) { return fmt::format("{} log line{}", n, n == 1 ? "" : "s"); };
  constexpr const char* stalled = "while the output took none";
  constexpr const char* slow = "while the output took them slower than they came";
  if (lost.slow == 0) return fmt::format("kalvora: {} lost {}\n", lines(lost.stalled), stalled);
  if (lost.stalled == 0) return fmt::format("kalvora: {} lost {}\n", lines(lost.slow), slow);
  return fmt::format("kalvora: {} lost: {} {}, {} {}\n", lines(lost.lines()), lost.stalled, stalled, lost.slow, slow);
}

void LogOutput::append_cut(std::string& out, std::string_view text, OpenLine& line) const {
  // Past the queue's size nothing more is kept: it is dropped whole (many short lines at once).
  while (!text.empty() && out.size() <= capacity_) {
    const std::size_t end = text.find('\n');
    const std::string_view part = text.substr(0, end);
    std::size_t kept = std::min(part.size(), line.cut ? 0 : longest_ - line.bytes);
    if (kept < part.size()) {
      kept = character_start(part, kept);  // the line stays readable text
      line.cut = true;
    }
    out.append(part.substr(0, kept));
    line.bytes += part.size();
    if (end == std::string_view::npos) return;
    if (line.cut) out += fmt::format("... [cut: a line of {} bytes]", line.bytes);
    out += '\n';
    line = {};
    text.remove_prefix(end + 1);
  }
}

void LogOutput::write(std::string_view text, std::string_view more) {
  if (text.empty() && more.empty()) return;
  {
    std::lock_guard lock(mutex_);
    const std::string told = dropped_.lines() > 0 ? dropped_line(dropped_) : std::string();
    OpenLine line = told.empty() ? line_ : OpenLine{};
    std::string kept;
    append_cut(kept, text, line);
    append_cut(kept, more, line);
    if (queue_.size() + told.size() + kept.size() > capacity_) {
      if (dropped_.lines() == 0) taken_at_loss_ = taken_;
      const std::size_t lines = std::max<std::size_t>(1, lines_in(text) + lines_in(more));
      (taken_ == taken_at_loss_ ? dropped_.stalled : dropped_.slow) += lines;
    } else {
      queue_ += told;
      queue_ += kept;
      dropped_ = {};
      line_ = line;
    }
  }
  // A line dropped wakes the writing thread too, should it be idle, so that the loss is told
  // without waiting for another line.
  queued_.notify_one();
}

bool LogOutput::drain(std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  return emptied_.wait_for(lock, most, [this] { return told_all(); });
}

bool LogOutput::told_all() const { return queue_.empty() && !writing_ && dropped_.lines() == 0; }

void LogOutput::run() {
  std::string lines;
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return closing_ || !queue_.empty() || dropped_.lines() > 0; });
    // The output took the lines last written (or refused them): the lines lost meanwhile are
    // told now, after those queued before them, whether another line comes or not. Any line
    // queued since they were lost would have told them already.
    if (dropped_.lines() > 0) {
      queue_ += dropped_line(std::exchange(dropped_, {}));
      line_ = {};
    }
    if (queue_.empty()) return;
    lines.clear();
    lines.swap(queue_);
    writing_ = true;
    lock.unlock();
    write_out(lines);
    lock.lock();
    writing_ = false;
    if (told_all()) emptied_.notify_all();
  }
}

void LogOutput::write_out(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), std::min(text.size(), write_piece));
    if (n >= 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
      taken_ += static_cast<std::size_t>(n);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // An output another process made non-blocking: wait for it here, not in a request.
      pollfd writable{fd_, POLLOUT, 0};
      ::poll(&writable, 1, -1);
    } else if (errno != EINTR) {
      return;  // refused (a pipe without reader, a full disk): the next lines are tried
    }
  }
}

LogOutput& standard_error_log() {
  static auto* log = new LogOutput(STDERR_FILENO, standard_error_capacity, standard_error_longest_line);
  return *log;
}

}  // namespace kalvora::web
