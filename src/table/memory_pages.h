#pragma once
// Bringing memory pages in with one call per range instead of one fault per page. On some
// virtual machines every page fault is a costly exit (about 14 us per 4 KB page, 0.3 GB/s),
// while the kernel populates a range in bulk ten times faster. Where the kernel lacks this
// (before Linux 5.14), nothing happens and the pages fault in as they are touched.

#include <cstddef>

namespace kalvora {

// The pages holding [data, data + bytes) of a file mapping, readable.
void prefault_for_reading(const void* data, std::size_t bytes);

// The pages holding [data, data + bytes), which must lie inside one private writable
// allocation (a vector's reserved storage), writable; their content is left as it is.
void prefault_for_writing(void* data, std::size_t bytes);

}  // namespace kalvora
