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

// A carriage return is quoted too (Python's csv writer leaves it bare, which a reader would
// take for a line end).
void put_field(std::string& out, std::string_view field, char sep) {
  if (!needs_quotes(field, sep)) {
    out += field;
    return;
  }
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void put_value(std::string& out, const Column& column, std::size_t row, char sep) {
  switch (column.type) {
    case ColumnType::Int: {
      char buffer[24];
      out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, column.ints[row]).ptr);
      return;
    }
    case ColumnType::Float: {
      const double v = column.floats[row];
      if (v != v) return;  // missing: empty field
      char buffer[kPyFloatMaxChars];
      out.append(buffer, py_float_to(v, buffer));
      return;
    }
    case ColumnType::Bool: out += column.bools[row] ? "True" : "False"; return;
    case ColumnType::Text:
      if (column.texts[row]) put_field(out, *column.texts[row], sep);
      return;
  }
}

// Python's csv writer spells a record of one empty field as "" so that it is not a blank line.
void end_record(std::string& out, std::size_t record_start, std::size_t n_fields) {
  if (n_fields == 1 && out.size() == record_start) out += "\"\"";
  out += '\n';
}

void put_header(std::string& out, const Table& table, bool with_index, char sep) {
  const std::size_t start = out.size();
  bool first = true;
  if (with_index) {
    put_field(out, table.index_name.value_or(""), sep);
    first = false;
  }
  for (const auto& name : table.columns) {
    if (!first) out += sep;
    put_field(out, name, sep);
    first = false;
  }
  end_record(out, start, table.n_cols() + (with_index ? 1 : 0));
}

// Rows [from, to) column by column, each into its own text (ending with its line end): each
// column's values for these rows lie side by side, which matters for wide tables where walking
// one row touches every column.
void put_rows(std::vector<std::string>& rows, const Table& table, std::size_t from, std::size_t to,
              bool with_index, char sep) {
  const std::size_t n_fields = table.n_cols() + (with_index ? 1 : 0);
  rows.resize(to - from);
  for (std::size_t r = from; r < to; ++r) {
    rows[r - from].clear();
    rows[r - from].reserve(n_fields * 24);  // a float takes at most 24 characters
    if (with_index) put_field(rows[r - from], table.index[r], sep);
  }
  for (std::size_t c = 0; c < table.n_cols(); ++c) {
    const Column& column = table.data[c];
    for (std::size_t r = from; r < to; ++r) {
      std::string& row = rows[r - from];
      if (with_index || c > 0) row += sep;
      put_value(row, column, r, sep);
    }
  }
  for (auto& row : rows) end_record(row, 0, n_fields);
}

// Rows are formatted in parallel blocks and handed to `sink` in order, a batch at a time,
// so a large table never needs its whole text in memory.
template <typename Sink>
void format_table(const Table& table, bool with_index, char sep, Sink&& sink) {
  std::string header;
  put_header(header, table, with_index, sep);
  sink(header);
  const std::size_t rows = table.n_rows();
  const std::size_t cells_per_row = table.n_cols() + 1;
  const std::size_t rows_per_block = std::clamp<std::size_t>((1 << 16) / cells_per_row, 8, 4096);
  const std::size_t blocks_per_batch = 64;
  std::vector<std::vector<std::string>> blocks(blocks_per_batch);
  for (std::size_t batch = 0; batch < rows; batch += rows_per_block * blocks_per_batch) {
    tbb::parallel_for(std::size_t{0}, blocks_per_batch, [&](std::size_t b) {
      const std::size_t from = std::min(rows, batch + b * rows_per_block);
      const std::size_t to = std::min(rows, from + rows_per_block);
      put_rows(blocks[b], table, from, to, with_index, sep);
    });
    for (const auto& block : blocks)
      for (const auto& row : block) sink(row);
  }
}

std::string temporary_name(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

void write_all(int fd, std::string_view data);

// Collects small pieces into large writes.
class BufferedFile {
 public:
  explicit BufferedFile(int fd) : fd_(fd) {}
  void put(std::string_view data) {
    if (buffer_.size() + data.size() > kSize) flush();
    if (data.size() >= kSize) write_all(fd_, data);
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

}  // namespace

std::string table_text(const Table& table, bool with_index, char sep) {
  std::string out;
  format_table(table, with_index, sep, [&](const std::string& part) { out += part; });
  return out;
}

void write_table(const Table& table, const std::string& path, bool with_index, char sep) {
  const std::string temp = temporary_name(path);
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  bool open = true;
  try {
    BufferedFile out(fd);
    format_table(table, with_index, sep, [&](const std::string& part) { out.put(part); });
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
