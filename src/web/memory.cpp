/*
 * Wraps glibc's arena cap and trim, and trims once the last request in flight leaves.
 */
#include "web/memory.h"

#include <malloc.h>

namespace kalvora::web {

void limit_malloc_arenas(int arenas) { mallopt(M_ARENA_MAX, arenas); }

void release_free_memory() { malloc_trim(0); }

void IdleRelease::leave() {
  // The exchange clears the wish, so each wish leads to one trim at most.
  if (--in_flight_ == 0 && wanted_.exchange(false)) {
    release_free_memory();
    ++releases_;
  }
}

}  // namespace kalvora::web
