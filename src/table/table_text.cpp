#include "table/table_text.h"

#include <tbb/parallel_pipeline.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <vector>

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

// One column's values for rows [from, from + n), each after its row's cursor (and a separator
// unless it is the row's first field). The type is looked at once per column, not per value.
void put_column(std::vector<char*>& cursors, const Column& column, std::size_t from, char sep, bool separate) {
  const std::size_t n = cursors.size();
  if (separate)
    for (char*& out : cursors) *out++ = sep;
  switch (column.type) {
    case ColumnType::Int:
      for (std::size_t i = 0; i < n; ++i)
        cursors[i] = std::to_chars(cursors[i], cursors[i] + 20, column.ints[from + i]).ptr;
      break;
    case ColumnType::Float:
      for (std::size_t i = 0; i < n; ++i) {
        const double v = column.floats[from + i];
        if (v == v) cursors[i] = py_float_to(v, cursors[i]);  // missing: empty field
      }
      break;
    case ColumnType::Bool:
      for (std::size_t i = 0; i < n; ++i)
        cursors[i] = column.bools[from + i] ? std::copy_n("True", 4, cursors[i]) : std::copy_n("False", 5, cursors[i]);
      break;
    case ColumnType::Text:
      for (std::size_t i = 0; i < n; ++i)
        if (const auto& text = column.texts[from + i]) cursors[i] = put_field(cursors[i], *text, sep);
      break;
  }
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

// What every block shares: the room a row needs apart from its text fields.
struct Layout {
  const Table& table;
  bool with_index;
  char sep;
  std::size_t fixed_room = 3;  // line end, or "" and line end
  std::vector<std::size_t> text_cols;

  Layout(const Table& t, bool index, char s) : table(t), with_index(index), sep(s) {
    for (std::size_t c = 0; c < t.n_cols(); ++c) {
      fixed_room += 1;
      if (t.data[c].type == ColumnType::Text) text_cols.push_back(c);
      else fixed_room += value_room(t.data[c], 0);
    }
  }
  std::size_t row_room(std::size_t r) const {
    std::size_t room = fixed_room + (with_index ? text_room(table.index[r]) : 0);
    for (std::size_t c : text_cols) room += value_room(table.data[c], r);
    return room;
  }
};

// The records of a block of rows, each at its own place in one buffer, which is reused by the
// blocks that follow.
struct TextBlock {
  std::unique_ptr<char[]> buffer;
  std::size_t capacity = 0;
  std::vector<std::size_t> room;
  std::vector<char*> cursors;
  std::vector<std::string_view> records;
};

// Rows [from, to) are formatted column by column, so each column's values for these rows are
// read together: in a wide table, walking one row would touch every column. Each row gets room
// for its longest text; the records are handed on where they lie, without moving them together.
void format_rows(TextBlock& block, const Layout& layout, std::size_t from, std::size_t to) {
  const Table& table = layout.table;
  const std::size_t n = to - from, n_fields = table.n_cols() + (layout.with_index ? 1 : 0);
  block.room.resize(n);
  block.cursors.resize(n);
  block.records.resize(n);
  std::size_t total = 0;
  for (std::size_t i = 0; i < n; ++i) total += block.room[i] = layout.row_room(from + i);
  if (total > block.capacity) {
    block.buffer = std::make_unique_for_overwrite<char[]>(total);
    block.capacity = total;
  }
  char* start = block.buffer.get();
  for (std::size_t i = 0; i < n; ++i) {
    block.cursors[i] = start;
    block.records[i] = std::string_view(start, 0);
    if (layout.with_index) block.cursors[i] = put_field(start, table.index[from + i], layout.sep);
    start += block.room[i];
  }
  for (std::size_t c = 0; c < table.n_cols(); ++c)
    put_column(block.cursors, table.data[c], from, layout.sep, layout.with_index || c > 0);
  for (std::size_t i = 0; i < n; ++i) {
    const char* record = block.records[i].data();
    const char* end = end_record(block.cursors[i], record, n_fields);
    block.records[i] = std::string_view(record, static_cast<std::size_t>(end - record));
  }
}

// Buffers kept from one formatting call to the next, up to about 64 MB, so that their pages
// are brought in once rather than at every write.
class KeptBlocks {
 public:
  static KeptBlocks& instance() {
    static KeptBlocks blocks;
    return blocks;
  }
  std::unique_ptr<TextBlock> take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return std::make_unique<TextBlock>();
    std::unique_ptr<TextBlock> block = std::move(free_.back());
    free_.pop_back();
    bytes_ -= block->capacity;
    return block;
  }
  void give(std::unique_ptr<TextBlock> block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (bytes_ + block->capacity > kKept) return;
    bytes_ += block->capacity;
    free_.push_back(std::move(block));
  }

 private:
  static constexpr std::size_t kKept = std::size_t{64} << 20;
  std::mutex mutex_;
  std::vector<std::unique_ptr<TextBlock>> free_;
  std::size_t bytes_ = 0;
};

// The blocks of one formatting call, handed from task to task; all go back to the kept ones
// when the call ends, also when the sink throws.
class CallBlocks {
 public:
  CallBlocks() = default;
  CallBlocks(const CallBlocks&) = delete;
  CallBlocks& operator=(const CallBlocks&) = delete;
  ~CallBlocks() {
    for (auto& block : owned_) KeptBlocks::instance().give(std::move(block));
  }
  TextBlock* take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
      TextBlock* block = free_.back();
      free_.pop_back();
      return block;
    }
    owned_.push_back(KeptBlocks::instance().take());
    return owned_.back().get();
  }
  void give(TextBlock* block) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(block);
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<TextBlock>> owned_;
  std::vector<TextBlock*> free_;
};

}  // namespace

void format_table(const Table& table, bool with_index, char sep, const TextSink& sink) {
  const std::string header = header_text(table, with_index, sep);
  const std::string_view header_piece = header;
  sink(std::span(&header_piece, 1));
  const Layout layout(table, with_index, sep);
  const std::size_t rows = table.n_rows();
  // About 64K values a block; at least 8 rows, so that each column's values for a block fill
  // a cache line.
  const std::size_t rows_per_block = std::clamp<std::size_t>((1 << 16) / (table.n_cols() + 1), 8, 4096);
  // Blocks in flight: enough to keep every core formatting while one is handed on, and more
  // while their buffers stay within about 64 MB.
  const std::size_t block_room = rows_per_block * layout.fixed_room;
  const auto workers = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  const std::size_t tokens = std::max(workers + 2, std::min((std::size_t{64} << 20) / block_room, 4 * workers));
  CallBlocks pool;
  std::size_t next = 0;
  tbb::parallel_pipeline(
      tokens,
      tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                          [&](tbb::flow_control& control) -> std::size_t {
                                            if (next >= rows) {
                                              control.stop();
                                              return 0;
                                            }
                                            const std::size_t from = next;
                                            next = std::min(rows, next + rows_per_block);
                                            return from;
                                          }) &
          tbb::make_filter<std::size_t, TextBlock*>(tbb::filter_mode::parallel,
                                                    [&](std::size_t from) {
                                                      TextBlock* block = pool.take();
                                                      format_rows(*block, layout, from,
                                                                  std::min(rows, from + rows_per_block));
                                                      return block;
                                                    }) &
          tbb::make_filter<TextBlock*, void>(tbb::filter_mode::serial_in_order, [&](TextBlock* block) {
            sink(block->records);
            pool.give(block);
          }));
}

}  // namespace kalvora
