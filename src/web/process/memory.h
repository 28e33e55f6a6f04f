#pragma once
// Keeping the server's memory near what it uses. glibc's malloc gives each thread that
// allocates an arena of its own (up to eight per core) and keeps freed memory in them, so a
// worker that computed one large figure keeps its peak size while idle; with many workers
// that adds up to many times the working set.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kalvora::web {

// Caps the number of malloc arenas. Call at start, before threads allocate.
void limit_malloc_arenas(int arenas);

// Hands the free memory of every arena back to the system.
void release_free_memory();

// Counts the requests being served; once none has been in flight for `quiet`, and a request
// since the previous release asked for it (a callback, which may have allocated much),
// releases free memory. Waiting for quiet keeps both the trim (a walk of the free lists) and
// its aftermath off a run of presses: memory given back between two presses is faulted in and
// zeroed again by the next one, which costs a large analysis about as much as its arithmetic.
class IdleRelease {
 public:
  explicit IdleRelease(std::chrono::milliseconds quiet);
  ~IdleRelease();
  IdleRelease(const IdleRelease&) = delete;
  IdleRelease& operator=(const IdleRelease&) = delete;

  class Busy {
   public:
    explicit Busy(IdleRelease& owner) : owner_(owner) { owner_.enter(); }
    ~Busy() { owner_.leave(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    IdleRelease& owner_;
  };
  Busy busy() { return Busy(*this); }
  void want_release();
  std::size_t releases() const { return releases_; }

 private:
  void enter();
  void leave();
  void release_when_quiet(const std::stop_token& stop);

  const std::chrono::milliseconds quiet_;
  std::mutex mutex_;
  std::condition_variable_any idle_;
  int in_flight_ = 0;
  bool wanted_ = false;
  std::chrono::steady_clock::time_point idle_since_;
  std::atomic<std::size_t> releases_{0};
  std::jthread waiter_;  // last: stopped and joined before the state above goes
};

}  // namespace kalvora::web
