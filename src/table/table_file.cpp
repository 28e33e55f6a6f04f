#include "table/table_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

MappedTextFile::MappedTextFile(const RegularFile& file, const std::string& path)
    : size_(static_cast<std::size_t>(file.stamp().size)) {
  if (size_ == 0) return;
  void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd(), 0);
  if (data == MAP_FAILED) throw TableReadError(path + " cannot be read: " + std::strerror(errno));
  data_ = static_cast<const char*>(data);
}

MappedTextFile::~MappedTextFile() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace kalvora
