/*
 * Caps and trims glibc's malloc arenas, and runs a waiter thread that trims once requests have
 * been absent for `quiet` after a release was wished. Busy guards call enter and leave under the
 * mutex, and leave stamps idle_since_ to wake the waiter.
 */
#include "web/process/memory.h"

#include <malloc.h>

namespace kalvora::web {

void limit_malloc_arenas(int arenas) { mallopt(M_ARENA_MAX, arenas); }

void release_free_memory() { malloc_trim(0); }

IdleRelease::IdleRelease(std::chrono::milliseconds quiet)
    : quiet_(quiet), waiter_([this](std::stop_token stop) { release_when_quiet(stop); }) {}

IdleRelease::~IdleRelease() = default;

void IdleRelease::enter() {
  std::lock_guard lock(mutex_);
  ++in_flight_;
}

void IdleRelease::leave() {
  std::lock_guard lock(mutex_);
  if (--in_flight_ > 0) return;
  idle_since_ = std::chrono::steady_clock::now();
  if (wanted_) idle_.notify_one();
}

void IdleRelease::want_release() {
  std::lock_guard lock(mutex_);
  wanted_ = true;
}

void IdleRelease::release_when_quiet(const std::stop_token& stop) {
  std::unique_lock lock(mutex_);
  while (!stop.stop_requested()) {
    // This returns false only when a stop arrives before the predicate holds.
    if (!idle_.wait(lock, stop, [this] { return wanted_ && in_flight_ == 0; })) break;
    const auto due = idle_since_ + quiet_;
    // A request that came and went meanwhile moved idle_since_ on: wait again from there.
    const bool interrupted = idle_.wait_until(lock, stop, due, [this, due] {
      return in_flight_ > 0 || idle_since_ + quiet_ != due;
    });
    // Trims only if the whole quiet span passed with no request entering and no later leave
    // restamping idle_since_.
    if (interrupted || stop.stop_requested() || in_flight_ > 0 || idle_since_ + quiet_ != due) continue;
    wanted_ = false;
    // The lock is dropped during the trim, so requests entering or leaving never wait on it.
    lock.unlock();
    release_free_memory();
    ++releases_;
    lock.lock();
  }
}

}  // namespace kalvora::web
