#pragma once
// Where the server's lines go. Its output may stop taking them at any time: a pipe nobody reads
// (a pager not scrolled, a stalled logger), a terminal stopped with Ctrl-S, a disk that fills.
// A line is written by a thread of its own, so the threads that answer requests, the I/O thread
// and the stop never wait on the output: they only queue the line. What the output does not take
// waits in a bounded queue; past its bound, lines are dropped and counted, and once the output
// takes lines again, one line says how many were lost, in their place, whether another line comes
// or not. A line the output refuses (a pipe whose reader ended, a full disk) is lost alone, and
// the next is tried.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kalvora::web {

class LogOutput {
 public:
  // Writes to `fd` (not owned), holding at most `capacity` bytes of lines not written yet (and
  // the line telling of lines lost).
  LogOutput(int fd, std::size_t capacity);
  LogOutput(const LogOutput&) = delete;
  LogOutput& operator=(const LogOutput&) = delete;
  // Writes what is queued, then ends its thread: destroy only one whose output takes lines or
  // refuses them. The process's own is never destroyed, as its output may hold it for good.
  ~LogOutput();

  // Queues `text` then `more` (one line or more, each ended by a line feed, or the unended text
  // of a line redrawn in place) without waiting on the output. Dropped, and counted as one line
  // per line feed they hold (at least one), when the queue has no room for them.
  void write(std::string_view text, std::string_view more = {});

  // Waits until every queued line, and the line telling of any lost, was handed to the output
  // (or refused by it), at most `most`; whether they were.
  bool drain(std::chrono::milliseconds most);

  // The line that tells how many lines were lost.
  static std::string dropped_line(std::size_t lines);

 private:
  // The writing thread's loop.
  void run();
  // Whether every line was written or told lost (the lock held).
  bool told_all() const;
  // Hands `text` to the output, waiting for it as long as it takes; what it refuses is lost.
  void write_out(std::string_view text) const;

  const int fd_;
  const std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable emptied_;
  std::string queue_;      // lines not yet handed to the writing thread
  bool writing_ = false;   // the writing thread holds lines it has not finished writing
  std::size_t dropped_ = 0;  // lines lost since the last were told
  bool closing_ = false;
  std::thread thread_;  // declared last: started once the members it reads are made
};

// The process's own, writing to its standard error; never destroyed.
LogOutput& standard_error_log();

}  // namespace kalvora::web
