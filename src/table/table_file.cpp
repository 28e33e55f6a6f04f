/*
 * Derives a file's identity from stat and opens or maps files for the table readers. A FileVersion
 * pairs a FileStamp (device, inode, size, modification time in nanoseconds) with the change time.
 * Stamps are written as "size:mtime:inode:device" and parsed back strictly. regular_file_version
 * and RegularFile throw TableReadError for paths that cannot be stat'd or are not regular files,
 * while version_if_file and stamp_if_file return nullopt instead. MappedTextFile maps, read-only
 * and private, as many bytes as the RegularFile's stamp records.
 */
#include "table/table_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>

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

// Example: tv_sec 2 and tv_nsec 5 give 2000000005.
std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace

// Sizes are compared first, so a mismatch is rejected without reading. If fewer bytes can be read,
// the stream fails and the result is false.
bool holds_text(const std::string& path, std::string_view text) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) != text.size() || error)
    return false;
  std::ifstream in(path, std::ios::binary);
  std::string now(text.size(), '\0');
  in.read(now.data(), static_cast<std::streamsize>(now.size()));
  return in && now == text;
}

FileStamp stamp_of(const struct stat& st) {
  FileStamp s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime_ns = nanoseconds(st.st_mtim);
  return s;
}

std::string stamp_text(const FileStamp& stamp) {
  return fmt::format("{}:{}:{}:{}", stamp.size, stamp.mtime_ns, stamp.inode, stamp.device);
}

// Each field needs at least one digit and must be followed by ':', except the last, which must end
// the text. Example: "10:20:30:40" gives size 10, mtime 20, inode 30 and device 40, while
// "10:20:30" fails. Only the signed mtime field accepts a leading '-'.
std::optional<FileStamp> stamp_from_text(std::string_view text) {
  FileStamp stamp;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  auto field = [&](auto& value, bool last) {
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || next == at || (last ? next != end : next == end || *next != ':')) return false;
    at = last ? next : next + 1;
    return true;
  };
  if (!field(stamp.size, false) || !field(stamp.mtime_ns, false) || !field(stamp.inode, false) ||
      !field(stamp.device, true))
    return std::nullopt;
  return stamp;
}

// The change time also moves on metadata changes such as chmod, which the stamp alone would miss.
FileVersion version_of(const struct stat& st) { return {stamp_of(st), nanoseconds(st.st_ctim)}; }

std::string version_text(const FileVersion& version) {
  return fmt::format("{}:{}", stamp_text(version.stamp), version.ctime_ns);
}

// Any stat failure and any non-regular file give nullopt; the cause is not reported.
std::optional<FileVersion> version_if_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return version_of(st);
}

std::optional<FileStamp> stamp_if_file(const std::string& path) {
  const auto version = version_if_file(path);
  if (!version) return std::nullopt;
  return version->stamp;
}

FileVersion regular_file_version(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) fail(path, errno);
  if (!S_ISREG(st.st_mode)) refuse(path, st.st_mode);
  return version_of(st);
}

// The path is checked first, then opened without blocking, then checked again by fstat on the
// descriptor. That way the version describes the file actually opened, even if the path was
// replaced in between. The descriptor is closed on each error path, since a constructor that
// throws runs no destructor.
RegularFile::RegularFile(const std::string& path) {
  regular_file_version(path);
  // Without O_NONBLOCK, opening a FIFO put there since the check would wait for a writer.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) fail(path, errno);
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    // errno is saved before close(), which may overwrite it.
    const int error = errno;
    ::close(fd_);
    fail(path, error);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    refuse(path, st.st_mode);
  }
  version_ = version_of(st);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

// After this call the destructor no longer closes the descriptor; the caller owns it.
int RegularFile::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

MappedTextFile::MappedTextFile(const RegularFile& file, const std::string& path)
    : size_(static_cast<std::size_t>(file.stamp().size)) {
  // An empty file is not mapped, since mmap refuses a zero length; data_ stays null.
  if (size_ == 0) return;
  void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.fd(), 0);
  if (data == MAP_FAILED) throw TableReadError(path + " cannot be read: " + std::strerror(errno));
  data_ = static_cast<const char*>(data);
}

MappedTextFile::~MappedTextFile() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace kalvora
