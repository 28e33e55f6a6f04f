#pragma once
// The text of a table, handed out a piece at a time: a text in memory gives views into itself;
// a file is read piece by piece into the caller's buffer, so that a large file is neither mapped
// (whose first touch of every page costs a fault, and whose unmapping stops every core that
// read it) nor copied into fresh memory whole.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora {

class TextSource {
 public:
  virtual ~TextSource() = default;
  virtual std::size_t size() const = 0;
  // Bytes [from, min(to, size())); from a file, read into `buffer`, so the view lasts as long
  // as the buffer is left alone. Throws TableReadError naming the file when it cannot be read.
  virtual std::string_view bytes(std::size_t from, std::size_t to, std::vector<char>& buffer) const = 0;
};

class MemoryText final : public TextSource {
 public:
  explicit MemoryText(std::string_view text) : text_(text) {}
  std::size_t size() const override { return text_.size(); }
  std::string_view bytes(std::size_t from, std::size_t to, std::vector<char>&) const override {
    return text_.substr(from, to - from);
  }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

// The bytes of an open file from offset `skip` on (past a byte-order mark), read with pread, so
// any number of threads can read their pieces at once.
class FileText final : public TextSource {
 public:
  FileText(int fd, std::size_t file_size, std::size_t skip, std::string path)
      : fd_(fd), size_(file_size - skip), skip_(skip), path_(std::move(path)) {}
  std::size_t size() const override { return size_; }
  std::string_view bytes(std::size_t from, std::size_t to, std::vector<char>& buffer) const override;

 private:
  int fd_;
  std::size_t size_, skip_;
  std::string path_;
};

// The calling thread's buffer number `slot`, kept from one read to the next so that its pages
// are brought in once.
std::vector<char>& thread_buffer(int slot);

// 1-based line number of an offset, counting LF, CRLF and CR line ends, for messages.
std::size_t line_number(const TextSource& text, std::size_t offset);

}  // namespace kalvora
