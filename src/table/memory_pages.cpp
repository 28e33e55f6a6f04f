/*
 * Rounds a byte range out to whole pages and asks the kernel through madvise to populate them in
 * one call, for reading or for writing; an empty range makes no call.
 */
#include "table/memory_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace kalvora {

namespace {

void populate(const void* data, std::size_t bytes, int advice) {
  if (bytes == 0) return;
  static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, data at 0x1010 and 8 bytes give [0x1000, 0x2000), which is one page.
  const auto from = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes + page - 1) & ~(page - 1);
  // A failure (an older kernel) only means the pages fault in later.
  ::madvise(reinterpret_cast<void*>(from), to - from, advice);
}

}  // namespace

void prefault_for_reading(const void* data, std::size_t bytes) { populate(data, bytes, MADV_POPULATE_READ); }

void prefault_for_writing(void* data, std::size_t bytes) { populate(data, bytes, MADV_POPULATE_WRITE); }

}  // namespace kalvora
