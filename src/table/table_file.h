#pragma once
// Table files opened for reading. Only a regular file (after following symbolic links) is ever
// opened, and it is opened without blocking, so a FIFO, socket, device or folder named as a
// table is refused at once instead of hanging the reader.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kalvora {

// What identifies one version of a file: a file replaced by rename gets a new inode, a file
// rewritten in place a new modification time.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of a file as stat() or fstat() gave it.
FileStamp stamp_of(const struct stat& st);

// The stamp as one field of a table, "size:mtime_ns:inode:device", and back (nothing for a
// text of another form). Derived tables record their inputs' stamps this way.
std::string stamp_text(const FileStamp& stamp);
std::optional<FileStamp> stamp_from_text(std::string_view text);

// Whether the regular file at `path` holds exactly `text`: a write of it would change nothing,
// and leaving the file be keeps its stamp.
bool holds_text(const std::string& path, std::string_view text);

// The stamp of the regular file at `path`; nothing when there is none there.
std::optional<FileStamp> stamp_if_file(const std::string& path);

// One version of a file as the caches of what was read from it tell versions apart: its stamp
// and its change time (ctime). A file rewritten in place with its size kept and its modification
// time put back (utimensat, `touch -d`, an archive tool) keeps its stamp, but no call sets the
// change time: every write moves it. So do a rename and a hard link made or removed, so a table
// carried into a new set of results by a hard link is read once more. Derived tables record the
// stamp alone, which such a carry keeps.
struct FileVersion {
  FileStamp stamp;
  std::int64_t ctime_ns = 0;

  bool operator==(const FileVersion&) const = default;
};

// The version of a file as stat() or fstat() gave it.
FileVersion version_of(const struct stat& st);

// The version as one field of a table: stamp_text(), then ":ctime_ns". For a record that must
// tell every rewrite of its input apart and is never carried by a hard link (the record of the
// enrichment chart, of the gene-set file it read).
std::string version_text(const FileVersion& version);

// The version of the regular file at `path`; nothing when there is none there.
std::optional<FileVersion> version_if_file(const std::string& path);

// The version of the regular file at `path`. Throws TableReadError naming the path when it is
// missing or not a regular file.
FileVersion regular_file_version(const std::string& path);

// An open descriptor of the regular file at `path`, with its version. The file's kind is checked
// before opening and again on the open descriptor, since the path may be swapped in between.
// Throws TableReadError naming the path.
class RegularFile {
 public:
  explicit RegularFile(const std::string& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  int fd() const { return fd_; }
  // Gives up the descriptor (for a library that closes it itself).
  int release();
  const FileStamp& stamp() const { return version_.stamp; }
  const FileVersion& version() const { return version_; }

 private:
  int fd_ = -1;
  FileVersion version_;
};

// The bytes of an open regular file mapped read-only and brought in at once: for a reader that
// needs the whole text in memory (one whose records are found in order).
class MappedTextFile {
 public:
  MappedTextFile(const RegularFile& file, const std::string& path);
  ~MappedTextFile();
  MappedTextFile(const MappedTextFile&) = delete;
  MappedTextFile& operator=(const MappedTextFile&) = delete;

  std::string_view text() const { return {data_, size_}; }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace kalvora
