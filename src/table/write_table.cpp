#include "table/write_table.h"

#include <fcntl.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "table/pytext.h"

namespace kalvora {

namespace {

bool needs_quotes(std::string_view field, char sep) {
  for (char c : field)
    if (c == sep || c == '"' || c == '\n' || c == '\r') return true;
  return false;
}

// Room a field may take: quoting at most doubles a text and adds two quotes.
std::size_t text_room(std::string_view field) { return 2 * field.size() + 2; }

// A carriage return is quoted too (Python's csv writer leaves it bare, which a reader would
// take for a line end).
char* put_field(char* out, std::string_view field, char sep) {
  if (!needs_quotes(field, sep)) return std::copy(field.begin(), field.end(), out);
  *out++ = '"';
  for (char c : field) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

std::size_t value_room(const Column& column, std::size_t row) {
  switch (column.type) {
    case ColumnType::Int: return 20;
    case ColumnType::Float: return kPyFloatMaxChars;
    case ColumnType::Bool: return 5;
    case ColumnType::Text: return column.texts[row] ? text_room(*column.texts[row]) : 0;
  }
  return 0;
}

char* put_value(char* out, const Column& column, std::size_t row, char sep) {
  switch (column.type) {
    case ColumnType::Int: return std::to_chars(out, out + 20, column.ints[row]).ptr;
    case ColumnType::Float: {
      const double v = column.floats[row];
      return v != v ? out : py_float_to(v, out);  // missing: empty field
    }
    case ColumnType::Bool: return column.bools[row] ? std::copy_n("True", 4, out) : std::copy_n("False", 5, out);
    case ColumnType::Text: return column.texts[row] ? put_field(out, *column.texts[row], sep) : out;
  }
  return out;
}

// Python's csv writer spells a record of one empty field as "" so that it is not a blank line.
char* end_record(char* out, const char* record_start, std::size_t n_fields) {
  if (n_fields == 1 && out == record_start) out = std::copy_n("\"\"", 2, out);
  *out++ = '\n';
  return out;
}

std::string header_text(const Table& table, bool with_index, char sep) {
  std::size_t room = 3 + (with_index ? text_room(table.index_name.value_or("")) + 1 : 0);
  for (const auto& name : table.columns) room += text_room(name) + 1;
  std::string out(room, '\0');
  char* p = out.data();
  bool first = true;
  if (with_index) {
    p = put_field(p, table.index_name.value_or(""), sep);
    first = false;
  }
  for (const auto& name : table.columns) {
    if (!first) *p++ = sep;
    p = put_field(p, name, sep);
    first = false;
  }
  p = end_record(p, out.data(), table.n_cols() + (with_index ? 1 : 0));
  out.resize(static_cast<std::size_t>(p - out.data()));
  return out;
}

// The formatted text of a few rows, each at its own place in one buffer.
struct RowBlock {
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::vector<std::size_t> start, length;
};

// Rows [from, to) column by column: each column's values for these rows lie side by side,
// which matters for wide tables where walking one row touches every column.
void put_rows(RowBlock& block, const Table& table, std::size_t fixed_room, const std::vector<std::size_t>& text_cols,
              std::size_t from, std::size_t to, bool with_index, char sep) {
  const std::size_t n = to - from, n_fields = table.n_cols() + (with_index ? 1 : 0);
  block.start.resize(n);
  block.length.resize(n);
  std::size_t total = 0;
  for (std::size_t r = from; r < to; ++r) {
    std::size_t room = fixed_room + (with_index ? text_room(table.index[r]) : 0);
    for (std::size_t c : text_cols) room += value_room(table.data[c], r);
    block.start[r - from] = total;
    total += room;
  }
  if (total > block.capacity) {
    block.buffer = std::make_unique_for_overwrite<char[]>(total);
    block.capacity = total;
  }
  std::vector<char*> cursor(n);
  for (std::size_t i = 0; i < n; ++i) {
    cursor[i] = block.buffer.get() + block.start[i];
    if (with_index) cursor[i] = put_field(cursor[i], table.index[from + i], sep);
  }
  for (std::size_t c = 0; c < table.n_cols(); ++c) {
    const Column& column = table.data[c];
    const bool separate = with_index || c > 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (separate) *cursor[i]++ = sep;
      cursor[i] = put_value(cursor[i], column, from + i, sep);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const char* begin = block.buffer.get() + block.start[i];
    block.length[i] = static_cast<std::size_t>(end_record(cursor[i], begin, n_fields) - begin);
  }
}

// Rows are formatted in parallel blocks and handed to `sink` in order, a batch at a time,
// so a large table never needs its whole text in memory.
template <typename Sink>
void format_table(const Table& table, bool with_index, char sep, Sink&& sink) {
  sink(header_text(table, with_index, sep));
  std::size_t fixed_room = 3;  // line end, or "" and line end
  std::vector<std::size_t> text_cols;
  for (std::size_t c = 0; c < table.n_cols(); ++c) {
    fixed_room += 1;
    if (table.data[c].type == ColumnType::Text) text_cols.push_back(c);
    else fixed_room += value_room(table.data[c], 0);
  }
  const std::size_t rows = table.n_rows();
  const std::size_t rows_per_block = std::clamp<std::size_t>((1 << 16) / (table.n_cols() + 1), 8, 4096);
  // A batch's buffers stay near 64 MB, however wide the rows.
  const std::size_t block_room = rows_per_block * fixed_room;
  const std::size_t blocks_per_batch = std::clamp<std::size_t>((std::size_t{64} << 20) / block_room, 8, 64);
  std::vector<RowBlock> blocks(blocks_per_batch);
  for (std::size_t batch = 0; batch < rows; batch += rows_per_block * blocks_per_batch) {
    tbb::parallel_for(std::size_t{0}, blocks_per_batch, [&](std::size_t b) {
      const std::size_t from = std::min(rows, batch + b * rows_per_block);
      const std::size_t to = std::min(rows, from + rows_per_block);
      put_rows(blocks[b], table, fixed_room, text_cols, from, to, with_index, sep);
    });
    for (const auto& block : blocks)
      for (std::size_t i = 0; i < block.start.size(); ++i)
        sink(std::string_view(block.buffer.get() + block.start[i], block.length[i]));
  }
}

std::string temporary_name(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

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

// Collects small pieces into large writes; large pieces go out as they are.
class BufferedFile {
 public:
  explicit BufferedFile(int fd) : fd_(fd) {}
  void put(std::string_view data) {
    if (buffer_.size() + data.size() > kSize || data.size() >= kSize / 8) flush();
    if (data.size() >= kSize / 8) write_all(fd_, data);
    else buffer_ += data;
  }
  void flush() {
    write_all(fd_, buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kSize = 1 << 20;
  int fd_;
  std::string buffer_;
};

}  // namespace

std::string table_text(const Table& table, bool with_index, char sep) {
  std::string out;
  format_table(table, with_index, sep, [&](std::string_view part) { out += part; });
  return out;
}

void write_table(const Table& table, const std::string& path, bool with_index, char sep) {
  const std::string temp = temporary_name(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  bool open = true;
  try {
    BufferedFile out(fd);
    format_table(table, with_index, sep, [&](std::string_view part) { out.put(part); });
    out.flush();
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
}

}  // namespace kalvora
