#include "table/write_table.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "table/table_cache.h"
#include "table/table_file.h"
#include "table/table_text.h"

namespace kalvora {

namespace {

std::string temporary_name(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

// The pieces go out with as few calls as the kernel allows, straight from where they lie.
void write_all(int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> parts;
  for (std::size_t next = 0; next < pieces.size();) {
    parts.clear();
    for (; next < pieces.size() && parts.size() < IOV_MAX; ++next)
      if (!pieces[next].empty()) parts.push_back({const_cast<char*>(pieces[next].data()), pieces[next].size()});
    for (std::size_t k = 0; k < parts.size();) {
      const ssize_t n = ::writev(fd, parts.data() + k, static_cast<int>(parts.size() - k));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::runtime_error(std::strerror(errno));
      }
      auto written = static_cast<std::size_t>(n);
      while (k < parts.size() && written >= parts[k].iov_len) written -= parts[k++].iov_len;
      if (k < parts.size()) {
        parts[k].iov_base = static_cast<char*>(parts[k].iov_base) + written;
        parts[k].iov_len -= written;
      }
    }
  }
}

// Writes the file and returns the stamp of what was written, taken from the descriptor before
// the rename, so it cannot be another writer's file.
FileStamp write_file(const Table& table, const std::string& path, bool with_index, char sep) {
  const std::string temp = temporary_name(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  bool open = true;
  FileStamp stamp;
  try {
    format_table(table, with_index, sep, [&](std::span<const std::string_view> pieces) { write_all(fd, pieces); });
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
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
  }
  return stamp;
}

}  // namespace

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
  const FileStamp stamp = write_file(*table, path, with_index, sep);
  cache.put_written(path, stamp, std::move(table), with_index, sep);
}

}  // namespace kalvora
