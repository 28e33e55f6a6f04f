#pragma once
// Keeping the server's memory near what it uses. glibc's malloc gives each thread that
// allocates an arena of its own (up to eight per core) and keeps freed memory in them, so a
// worker that computed one large figure keeps its peak size while idle; with many workers
// that adds up to many times the working set.

#include <atomic>
#include <cstddef>

namespace kalvora::web {

// Caps the number of malloc arenas. Call at start, before threads allocate.
void limit_malloc_arenas(int arenas);

// Hands the free memory of every arena back to the system.
void release_free_memory();

// Counts the requests being served; when the last one ends and a request since the previous
// release asked for it (a callback, which may have allocated much), releases free memory.
// Trimming only when idle keeps its cost (a walk of the free lists) off busy moments.
class IdleRelease {
 public:
  class Busy {
   public:
    explicit Busy(IdleRelease& owner) : owner_(owner) { ++owner_.in_flight_; }
    ~Busy() { owner_.leave(); }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

   private:
    IdleRelease& owner_;
  };
  Busy busy() { return Busy(*this); }
  void want_release() { wanted_ = true; }
  std::size_t releases() const { return releases_; }

 private:
  void leave();
  std::atomic<int> in_flight_{0};
  std::atomic<bool> wanted_{false};
  std::atomic<std::size_t> releases_{0};
};

}  // namespace kalvora::web
