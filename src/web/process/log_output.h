#pragma once
// Where the server's lines go. Its output may stop taking them at any time: a pipe nobody reads
// (a pager not scrolled, a stalled logger), a terminal stopped with Ctrl-S, a disk that fills.
// A line is written by a thread of its own, so the threads that answer requests, the I/O thread
// and the stop never wait on the output: they only queue the line. What the output does not take
// waits in a bounded queue; past its bound, lines are dropped and counted, and once the output
// takes lines again, one line says how many were lost, in their place, whether another line comes
// or not, and why: the output took none while they came, or it took lines, but slower than they
// came. A line longer than a line may be is cut, and its end says so, rather than lost. A line the
// output refuses (a pipe whose reader ended, a full disk) is lost alone, and the next is tried.

#include <atomic>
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
  // the line telling of lines lost); a line is cut after `longest_line` bytes (at most a quarter
  // of `capacity`).
  LogOutput(int fd, std::size_t capacity, std::size_t longest_line);
  LogOutput(const LogOutput&) = delete;
  LogOutput& operator=(const LogOutput&) = delete;
  // Writes what is queued, then ends its thread: destroy only one whose output takes lines or
  // refuses them. The process's own is never destroyed, as its output may hold it for good.
  ~LogOutput();

  // Queues `text` then `more` (one line or more, each ended by a line feed, or the unended text
  // of a line redrawn in place) without waiting on the output. A line past `longest_line` bytes
  // (counted from its last line feed, whatever the pieces it came in) keeps its beginning, and
  // its line feed follows "... [cut: a line of N bytes]". Dropped, and counted as one line per
  // line feed they hold (at least one), when the queue has no room for them.
  void write(std::string_view text, std::string_view more = {});

  // Waits until every queued line, and the line telling of any lost, was handed to the output
  // (or refused by it), at most `most`; whether they were.
  bool drain(std::chrono::milliseconds most);

  // Lines lost for want of room in the queue, by what the output did meanwhile: it took nothing
  // since the first of them was lost (`stalled`), or it took lines, slower than they came
  // (`slow`).
  struct Lost {
    std::size_t stalled = 0;
    std::size_t slow = 0;
    std::size_t lines() const { return stalled + slow; }
  };
  // The line that tells how many lines were lost, and why.
  static std::string dropped_line(const Lost& lost);

 private:
  // The line the queue ends with, not ended yet: its bytes so far, and whether it is cut.
  struct OpenLine {
    std::size_t bytes = 0;
    bool cut = false;
  };
  // Appends `text` to `out` with each line cut after `longest_` bytes, `line` going on from the
  // line the queue ends with.
  void append_cut(std::string& out, std::string_view text, OpenLine& line) const;
  // The writing thread's loop.
  void run();
  // Whether every line was written or told lost (the lock held).
  bool told_all() const;
  // Hands `text` to the output, waiting for it as long as it takes; what it refuses is lost.
  void write_out(std::string_view text);

  const int fd_;
  const std::size_t capacity_;
  const std::size_t longest_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable emptied_;
  std::string queue_;      // lines not yet handed to the writing thread
  bool writing_ = false;   // the writing thread holds lines it has not finished writing
  Lost dropped_;            // lines lost since the last were told
  OpenLine line_;           // of the line the queue ends with
  std::atomic<std::size_t> taken_{0};  // bytes the output took, counted as it takes them
  std::size_t taken_at_loss_ = 0;      // as it was when the first of the lines lost came
  bool closing_ = false;
  std::thread thread_;  // declared last: started once the members it reads are made
};

// The process's own, writing to its standard error; never destroyed.
LogOutput& standard_error_log();

}  // namespace kalvora::web
