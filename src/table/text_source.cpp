/*
 * Reads a file's table text with pread at offsets shifted past the skipped prefix, keeps two
 * reusable buffers per thread, and counts the lines before an offset for error messages.
 */
#include "table/text_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "table/table_error.h"

namespace kalvora {

std::string_view FileText::bytes(std::size_t from, std::size_t to, std::vector<char>& buffer) const {
  to = std::min(to, size_);
  if (from >= to) return {};
  const std::size_t length = to - from;
  if (buffer.size() < length) buffer.resize(length);
  // pread may return fewer bytes than asked, so it loops until the piece is whole, retrying on
  // EINTR; a zero return means the file ended before its recorded size.
  for (std::size_t done = 0; done < length;) {
    const ssize_t n = ::pread(fd_, buffer.data() + done, length - done, static_cast<off_t>(skip_ + from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw TableReadError(path_ + " cannot be read: " + std::strerror(errno));
    if (n == 0) throw TableReadError(path_ + " cannot be read: it shrank while it was read");
    done += static_cast<std::size_t>(n);
  }
  return {buffer.data(), length};
}

std::vector<char>& thread_buffer(int slot) {
  // Only slots 0 and 1 exist.
  thread_local std::vector<char> buffers[2];
  return buffers[slot];
}

std::size_t line_number(const TextSource& text, std::size_t offset) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<char> buffer;
  std::size_t line = 1;
  char before = '\0';  // the character before the piece, for a CRLF cut in two
  for (std::size_t from = 0; from < offset && from < text.size(); from += kPiece) {
    const std::string_view piece = text.bytes(from, std::min(offset, from + kPiece), buffer);
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const char c = piece[i];
      if (c == '\r' || (c == '\n' && (i ? piece[i - 1] : before) != '\r')) ++line;
    }
    if (!piece.empty()) before = piece.back();
  }
  return line;
}

}  // namespace kalvora
