#include "web/process/log_output.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

namespace kalvora::web {

namespace {

// What the process's own output holds of lines its output has not taken: some ten thousand
// request lines, a moment's worth under load.
constexpr std::size_t standard_error_capacity = std::size_t{1} << 20;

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

LogOutput::LogOutput(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity), thread_(signal_free_thread([this] { run(); })) {}

LogOutput::~LogOutput() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

std::string LogOutput::dropped_line(std::size_t lines) {
  return fmt::format("kalvora: {} log line{} lost while the output took none\n", lines, lines == 1 ? "" : "s");
}

void LogOutput::write(std::string_view text, std::string_view more) {
  if (text.empty() && more.empty()) return;
  {
    std::lock_guard lock(mutex_);
    const std::string told = dropped_ > 0 ? dropped_line(dropped_) : std::string();
    if (queue_.size() + told.size() + text.size() + more.size() > capacity_) {
      dropped_ += std::max<std::size_t>(1, lines_in(text) + lines_in(more));
    } else {
      queue_ += told;
      queue_ += text;
      queue_ += more;
      dropped_ = 0;
    }
  }
  // A line dropped wakes the writing thread too, should it be idle (a line longer than the whole
  // queue), so that the loss is told without waiting for another line.
  queued_.notify_one();
}

bool LogOutput::drain(std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  return emptied_.wait_for(lock, most, [this] { return told_all(); });
}

bool LogOutput::told_all() const { return queue_.empty() && !writing_ && dropped_ == 0; }

void LogOutput::run() {
  std::string lines;
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return closing_ || !queue_.empty() || dropped_ > 0; });
    // The output took the lines last written (or refused them): the lines lost meanwhile are
    // told now, after those queued before them, whether another line comes or not. Any line
    // queued since they were lost would have told them already.
    if (dropped_ > 0) queue_ += dropped_line(std::exchange(dropped_, 0));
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

void LogOutput::write_out(std::string_view text) const {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n >= 0) {
      text.remove_prefix(static_cast<std::size_t>(n));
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
  static auto* log = new LogOutput(STDERR_FILENO, standard_error_capacity);
  return *log;
}

}  // namespace kalvora::web
