#include "table/read_csv.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tbb/parallel_for.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "table/column_names.h"
#include "table/csv_records.h"
#include "table/field_value.h"

namespace kalvora {

namespace {

// One stretch of whole records of the text, parsed by one task straight into the columns.
struct Chunk {
  std::size_t begin = 0, end = 0;
  std::size_t rows = 0;       // records in the stretch, counted before parsing
  std::size_t first_row = 0;  // of the whole table
  std::vector<std::uint8_t> masks;  // per value column: the kinds of value met
};

struct Shape {
  std::size_t fields = 0;  // expected fields per record
  std::size_t n_values = 0;
  bool labelled = false;   // first field is the row label
};

using KindMask = std::uint8_t;
constexpr KindMask bit(FieldKind k) { return static_cast<KindMask>(1u << static_cast<unsigned>(k)); }
// An int beyond 2^53, which a double cannot hold exactly: its column is read again.
constexpr KindMask kBigInt = 1u << 7;
constexpr KindMask kBools = bit(FieldKind::True) | bit(FieldKind::False);

ColumnType type_of(KindMask m, std::size_t rows) {
  m &= static_cast<KindMask>(~kBigInt);
  if (rows == 0 || (m & bit(FieldKind::Text))) return ColumnType::Text;
  if (m & kBools) return (m & ~kBools) ? ColumnType::Text : ColumnType::Bool;
  if (m & (bit(FieldKind::Float) | bit(FieldKind::Missing))) return ColumnType::Float;
  return ColumnType::Int;
}

// End of the line that starts at or after `pos` (the offset of its line-end character).
std::size_t line_end_at(std::string_view text, std::size_t pos, std::size_t end) {
  const char* from = text.data() + pos;
  const void* nl = std::memchr(from, '\n', end - pos);
  const std::size_t stop = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : end;
  const void* cr = std::memchr(from, '\r', stop - pos);
  return cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : stop;
}

// Records in a stretch. Without quotes a record is a line that is not blank.
std::size_t count_records(std::string_view text, char sep, const Chunk& chunk, bool quoted) {
  std::size_t n = 0;
  if (quoted) {
    CsvRecords records(text, sep, chunk.begin, chunk.end);
    std::vector<std::string_view> fields;
    while (records.next(fields)) ++n;
    return n;
  }
  for (std::size_t pos = chunk.begin; pos < chunk.end;) {
    std::size_t p = pos;
    while (p < chunk.end && (text[p] == ' ' || text[p] == '\t') && text[p] != sep) ++p;
    if (p < chunk.end && text[p] != '\n' && text[p] != '\r') ++n;
    else if (p >= chunk.end) break;
    pos = line_end_at(text, p, chunk.end);
    if (pos < chunk.end && text[pos] == '\r') ++pos;
    if (pos < chunk.end && text[pos] == '\n') ++pos;
  }
  return n;
}

// Every value goes into its column as a double: ints (exact below 2^53), floats, bools as 1/0,
// missing values and text as NaN; the kinds met decide the column's type afterwards.
// Rows are staged eight at a time and then stored column by column, so that each column gets
// a whole cache line at once: a wide table would otherwise touch every column's line per row.
class RowStage {
 public:
  static constexpr std::size_t kRows = 8;
  RowStage(const std::vector<double*>& columns, std::size_t first_row)
      : columns_(columns), width_(columns.size()), values_(kRows * columns.size()), next_row_(first_row) {}
  double* row() { return values_.data() + staged_ * width_; }
  void commit() {
    if (++staged_ == kRows) flush();
  }
  void flush() {
    for (std::size_t c = 0; c < width_; ++c) {
      double* out = columns_[c] + next_row_;
      for (std::size_t g = 0; g < staged_; ++g) out[g] = values_[g * width_ + c];
    }
    next_row_ += staged_;
    staged_ = 0;
  }
  std::size_t rows_done() const { return next_row_ + staged_; }

 private:
  const std::vector<double*>& columns_;
  std::size_t width_;
  std::vector<double> values_;
  std::size_t staged_ = 0;
  std::size_t next_row_;
};

// Every value goes into its column as a double: ints (exact below 2^53), floats, bools as 1/0,
// missing values and text as NaN; the kinds met decide the column's type afterwards.
void parse_chunk(std::string_view text, char sep, const Shape& shape, Chunk& chunk,
                 const std::vector<double*>& columns, std::vector<std::string>& labels) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  CsvRecords records(text, sep, chunk.begin, chunk.end);
  std::vector<std::string_view> fields;
  const std::size_t first = shape.labelled ? 1 : 0;
  chunk.masks.assign(shape.n_values, 0);
  KindMask* masks = chunk.masks.data();
  RowStage stage(columns, chunk.first_row);
  while (records.next(fields)) {
    if (fields.size() > shape.fields)
      throw TableReadError("Error tokenizing data: expected " + std::to_string(shape.fields) +
                           " fields in line " + std::to_string(line_number(text, records.record_start())) +
                           ", saw " + std::to_string(fields.size()));
    const std::size_t row = stage.rows_done();
    if (row >= chunk.first_row + chunk.rows) throw TableReadError("internal error: records miscounted");
    if (shape.labelled) labels[row].assign(fields[0]);
    double* values = stage.row();
    const std::size_t present = std::min(fields.size(), shape.fields);
    for (std::size_t f = first; f < present; ++f) {
      const FieldValue v = classify_field(fields[f]);
      const std::size_t c = f - first;
      double d = kNaN;
      switch (v.kind) {
        case FieldKind::Int:
          d = static_cast<double>(v.i);
          if (v.i > kExact || v.i < -kExact) masks[c] |= kBigInt;
          break;
        case FieldKind::Float: d = v.d; break;
        case FieldKind::True: d = 1.0; break;
        case FieldKind::False: d = 0.0; break;
        default: break;
      }
      masks[c] |= bit(v.kind);
      values[c] = d;
    }
    for (std::size_t f = std::max(present, first); f < shape.fields; ++f) {  // a short row is padded
      masks[f - first] |= bit(FieldKind::Missing);
      values[f - first] = kNaN;
    }
    stage.commit();
  }
  stage.flush();
  if (stage.rows_done() != chunk.first_row + chunk.rows) throw TableReadError("internal error: records miscounted");
}

// Stretches of whole lines; only a text without quotes can be cut at any line end.
std::vector<Chunk> plan_chunks(std::string_view text, std::size_t begin, bool quoted) {
  const std::size_t size = text.size() - begin;
  constexpr std::size_t kMinChunk = 1 << 20;
  std::size_t count = quoted ? 1 : std::clamp<std::size_t>(size / kMinChunk, 1, 64);
  std::vector<Chunk> chunks;
  std::size_t at = begin;
  for (std::size_t k = 1; k <= count && at < text.size(); ++k) {
    std::size_t cut = k == count ? text.size() : next_line_start(text, begin + size * k / count);
    if (cut <= at) continue;
    Chunk c;
    c.begin = at;
    c.end = cut;
    chunks.push_back(std::move(c));
    at = cut;
  }
  return chunks;
}

// Text of a value in a column that ends up holding text: what the file said, except that a
// true/false spelling becomes Python's str of the bool, as pandas keeps a bool object there.
std::optional<std::string> text_of(FieldKind kind, std::string_view raw, bool only_bools) {
  switch (kind) {
    case FieldKind::Missing: return std::nullopt;
    case FieldKind::True: return only_bools ? std::string("True") : std::string(raw);
    case FieldKind::False: return only_bools ? std::string("False") : std::string(raw);
    default: return std::string(raw);
  }
}

// Columns that hold text, or ints too large for a double, are filled from the raw fields in a
// second pass over the text.
void reread_columns(std::string_view text, char sep, const Shape& shape, const std::vector<Chunk>& chunks,
                    const std::vector<std::size_t>& slow, const std::vector<KindMask>& masks,
                    std::vector<Column>& data) {
  tbb::parallel_for(std::size_t{0}, chunks.size(), [&](std::size_t i) {
    const Chunk& chunk = chunks[i];
    CsvRecords records(text, sep, chunk.begin, chunk.end);
    std::vector<std::string_view> fields;
    const std::size_t first = shape.labelled ? 1 : 0;
    for (std::size_t row = chunk.first_row; records.next(fields); ++row) {
      for (std::size_t c : slow) {
        const std::size_t f = c + first;
        const std::string_view raw = f < fields.size() ? fields[f] : std::string_view();
        const FieldValue v = f < fields.size() ? classify_field(raw) : FieldValue{};
        const FieldKind kind = f < fields.size() ? v.kind : FieldKind::Missing;
        Column& column = data[c];
        if (column.type == ColumnType::Int) {
          column.ints[row] = v.i;
        } else {
          const bool only_bools = (masks[c] & kBools) && !(masks[c] & ~(kBools | bit(FieldKind::Missing)));
          column.texts[row] = text_of(kind, raw, only_bools);
        }
      }
    }
  });
}

std::string_view without_bom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

}  // namespace

Table parse_csv(std::string_view input, const CsvOptions& options) {
  const std::string_view text = without_bom(input);
  const char sep = options.sep;

  CsvRecords head(text, sep, 0, text.size());
  std::vector<std::string_view> fields;
  if (!head.next(fields)) throw TableReadError("No columns to parse from file");
  std::vector<std::string> header(fields.begin(), fields.end());
  const std::size_t body = head.position();

  // pandas takes a first data row one field longer than the header as a sign that the first
  // column holds unnamed row labels.
  CsvRecords probe(text, sep, body, text.size());
  const bool implicit_index = probe.next(fields) && fields.size() == header.size() + 1;

  ColumnNames names = column_names(header);
  Shape shape;
  shape.labelled = implicit_index || options.index_col;
  shape.fields = header.size() + (implicit_index ? 1 : 0);
  shape.n_values = shape.fields - (shape.labelled ? 1 : 0);

  Table table;
  if (implicit_index) {
    table.columns = std::move(names.names);
  } else if (options.index_col) {
    table.index_name = names.unnamed[0] ? std::nullopt : std::optional<std::string>(names.names[0]);
    table.columns.assign(names.names.begin() + 1, names.names.end());
  } else {
    table.columns = std::move(names.names);
  }

  const bool quoted = std::memchr(text.data() + body, '"', text.size() - body) != nullptr;
  std::vector<Chunk> chunks = plan_chunks(text, body, quoted);
  tbb::parallel_for(std::size_t{0}, chunks.size(),
                    [&](std::size_t i) { chunks[i].rows = count_records(text, sep, chunks[i], quoted); });
  std::size_t rows = 0;
  for (Chunk& c : chunks) {
    c.first_row = rows;
    rows += c.rows;
  }

  std::vector<std::vector<double>> values(shape.n_values);
  std::vector<double*> columns(shape.n_values);
  tbb::parallel_for(std::size_t{0}, shape.n_values, [&](std::size_t c) {
    values[c].resize(rows);
    columns[c] = values[c].data();
  });
  table.index.resize(rows);
  tbb::parallel_for(std::size_t{0}, chunks.size(),
                    [&](std::size_t i) { parse_chunk(text, sep, shape, chunks[i], columns, table.index); });
  if (!shape.labelled)
    for (std::size_t r = 0; r < rows; ++r) table.index[r] = std::to_string(r);

  std::vector<KindMask> masks(shape.n_values, 0);
  for (const Chunk& chunk : chunks)
    for (std::size_t c = 0; c < shape.n_values; ++c) masks[c] |= chunk.masks[c];
  table.data.resize(shape.n_values);
  tbb::parallel_for(std::size_t{0}, shape.n_values, [&](std::size_t c) {
    Column& column = table.data[c];
    column.type = type_of(masks[c], rows);
    switch (column.type) {
      case ColumnType::Float: column.floats = std::move(values[c]); break;
      case ColumnType::Int:
        column.ints.resize(rows);
        if (!(masks[c] & kBigInt))
          for (std::size_t r = 0; r < rows; ++r) column.ints[r] = static_cast<std::int64_t>(values[c][r]);
        break;
      case ColumnType::Bool:
        column.bools.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) column.bools[r] = values[c][r] != 0.0;
        break;
      case ColumnType::Text: column.texts.resize(rows); break;
    }
    std::vector<double>().swap(values[c]);
  });
  std::vector<std::size_t> slow;
  for (std::size_t c = 0; c < shape.n_values; ++c)
    if (table.data[c].type == ColumnType::Text || (table.data[c].type == ColumnType::Int && (masks[c] & kBigInt)))
      slow.push_back(c);
  if (!slow.empty()) reread_columns(text, sep, shape, chunks, slow, masks, table.data);
  return table;
}

namespace {

// The file's bytes mapped read-only; pages are brought in up front (one fault instead of one
// per page), and nothing is copied.
class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw TableReadError("cannot open " + path + ": " + std::strerror(errno));
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd_);
      throw TableReadError("cannot read " + path + ": not a regular file");
    }
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ == 0) return;
    data_ = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
    if (data_ == MAP_FAILED) {
      const int error = errno;
      ::close(fd_);
      throw TableReadError("cannot read " + path + ": " + std::strerror(error));
    }
  }
  ~MappedFile() {
    if (data_ && data_ != MAP_FAILED) ::munmap(data_, size_);
    ::close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  std::string_view text() const {
    return size_ ? std::string_view(static_cast<const char*>(data_), size_) : std::string_view();
  }

 private:
  int fd_ = -1;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace

Table read_csv(const std::string& path, const CsvOptions& options) {
  const MappedFile file(path);
  return parse_csv(file.text(), options);
}

}  // namespace kalvora
