#include "table/table_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "table/table_error.h"

namespace kalvora {

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "not a regular file";
}

[[noreturn]] void refuse(const std::string& path, mode_t mode) {
  throw TableReadError(path + " is " + kind_of(mode) + ", not a regular file: not a table");
}

[[noreturn]] void fail(const std::string& path, int error) {
  throw TableReadError("cannot open " + path + ": " + std::strerror(error));
}

constexpr std::size_t kHead = std::size_t{1} << 16;

// The pages of a block of the mapping, brought in by one call rather than a fault each (the
// kernel does it in bulk since Linux 5.14; before, the pages fault in as they are read).
void prefault(const char* data, std::size_t bytes) {
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(data) & ~(page - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(data) + bytes;
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
}

bool nul_in_head(std::string_view bytes) {
  return std::memchr(bytes.data(), 0, std::min(bytes.size(), kHead)) != nullptr;
}

// Whether a NUL lies past the head, looked for by all cores a block at a time; `prepare` runs
// on each block before it is read.
template <typename Prepare>
bool nul_past_head(std::string_view bytes, Prepare&& prepare) {
  constexpr std::size_t kBlock = std::size_t{2} << 20;
  if (bytes.size() <= kHead) return false;
  const std::size_t blocks = (bytes.size() - kHead + kBlock - 1) / kBlock;
  std::atomic<bool> found{false};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t b = r.begin(); b != r.end() && !found.load(std::memory_order_relaxed); ++b) {
      const std::size_t from = kHead + b * kBlock, size = std::min(kBlock, bytes.size() - from);
      prepare(bytes.data() + from, size);
      if (std::memchr(bytes.data() + from, 0, size)) found.store(true, std::memory_order_relaxed);
    }
  });
  return found.load();
}

}  // namespace

FileStamp stamp_of(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

FileStamp regular_file_stamp(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail(path, errno);
  if (!S_ISREG(st.st_mode)) refuse(path, st.st_mode);
  return stamp_of(st);
}

RegularFile::RegularFile(const std::string& path) {
  regular_file_stamp(path);
  // Without O_NONBLOCK, opening a FIFO put there since the check would wait for a writer.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) fail(path, errno);
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    const int error = errno;
    ::close(fd_);
    fail(path, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    refuse(path, st.st_mode);
  }
  stamp_ = stamp_of(st);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

int RegularFile::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool holds_nul(std::string_view bytes) {
  return nul_in_head(bytes) || nul_past_head(bytes, [](const char*, std::size_t) {});
}

MappedTextFile::MappedTextFile(const std::string& path) {
  const RegularFile file(path);
  stamp_ = file.stamp();
  size_ = static_cast<std::size_t>(stamp_.size);
  if (size_ == 0) return;
  void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, file.fd(), 0);
  if (data == MAP_FAILED) throw TableReadError("cannot read " + path + ": " + std::strerror(errno));
  data_ = static_cast<const char*>(data);
  // A binary file is refused from its first bytes; a text is brought in by all cores, block by
  // block, while it is checked.
  if (nul_in_head(text()) || nul_past_head(text(), prefault)) {
    ::munmap(const_cast<char*>(data_), size_);
    throw TableReadError(path + " holds NUL bytes: not a text table");
  }
}

MappedTextFile::~MappedTextFile() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace kalvora
