#include "table/write_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "table/table_cache.h"
#include "table/table_file.h"
#include "table/table_text.h"

namespace kalvora {

namespace {

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::strerror(errno));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Large records go out as they lie; small ones are gathered into large writes first. (Handing
// a block's records to one writev was markedly slower in the kernel's copy for wide rows.)
class FileSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  void put(std::span<const std::string_view> pieces) {
    for (std::string_view piece : pieces) {
      const bool large = piece.size() >= kGather / 8;
      if (large || gathered_.size() + piece.size() > kGather) flush();
      if (large) write_all(fd_, piece);
      else gathered_ += piece;
    }
  }
  void flush() {
    write_all(fd_, gathered_);
    gathered_.clear();
  }

 private:
  static constexpr std::size_t kGather = std::size_t{1} << 20;
  int fd_;
  std::string gathered_;
};

// The version of the file written, once in place: the rename moves its change time, so that is
// read from the path afterwards, and trusted only while the path holds the very file written
// (the stamp taken from its descriptor), not another writer's. Nothing otherwise.
std::optional<FileVersion> written_version(const std::string& path, const FileStamp& written) {
  auto now = version_if_file(path);
  if (!now || !(now->stamp == written)) return std::nullopt;
  return now;
}

// A table in a new temporary file beside its target, and the stamp of that file.
struct Temporary {
  std::string path;
  FileStamp stamp;
};

Temporary write_temporary(const Table& table, const std::string& path, bool with_index, char sep) {
  const std::string temp = temporary_name(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  bool open = true;
  FileStamp stamp;
  try {
    FileSink sink(fd);
    format_table(table, with_index, sep, [&](std::span<const std::string_view> pieces) { sink.put(pieces); });
    sink.flush();
    struct stat st;
    if (::fstat(fd, &st) != 0) throw std::runtime_error(std::strerror(errno));
    stamp = stamp_of(st);
    open = false;
    if (::close(fd) != 0) throw std::runtime_error(std::strerror(errno));
  } catch (const std::exception& e) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write " + path + ": " + e.what());
  }
  return {temp, stamp};
}

// The temporary file renamed over `path`; removed when the rename fails.
void put_in_place(const std::string& temp, const std::string& path) {
  if (std::rename(temp.c_str(), path.c_str()) == 0) return;
  const int error = errno;
  ::unlink(temp.c_str());
  throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

// Writes the file and returns its version in place (see written_version).
std::optional<FileVersion> write_file(const Table& table, const std::string& path, bool with_index, char sep) {
  const Temporary written = write_temporary(table, path, with_index, sep);
  put_in_place(written.path, path);
  return written_version(path, written.stamp);
}

}  // namespace

std::string temporary_name(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

std::string table_text(const Table& table, bool with_index, char sep) {
  std::string out;
  format_table(table, with_index, sep, [&](std::span<const std::string_view> pieces) {
    for (std::string_view piece : pieces) out += piece;
  });
  return out;
}

void write_table(const Table& table, const std::string& path, bool with_index, char sep) {
  write_file(table, path, with_index, sep);
}

void write_table(std::shared_ptr<const Table> table, const std::string& path, TableCache& cache, bool with_index,
                 char sep) {
  if (const auto version = write_file(*table, path, with_index, sep))
    cache.put_written(path, *version, std::move(table), with_index, sep);
}

StagedTable::StagedTable(const Table& table, std::string path, bool with_index, char sep)
    : path_(std::move(path)), temporary_(write_temporary(table, path_, with_index, sep).path) {}

StagedTable::StagedTable(StagedTable&& other) noexcept
    : path_(std::move(other.path_)), temporary_(std::exchange(other.temporary_, {})) {}

StagedTable::~StagedTable() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void StagedTable::commit() {
  put_in_place(std::exchange(temporary_, {}), path_);
}

}  // namespace kalvora
