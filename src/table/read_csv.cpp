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

// Rows parsed from one stretch of the text: a kind and 64 bits per value, row-major.
struct Chunk {
  std::size_t begin = 0, end = 0;
  std::vector<std::string> labels;
  std::vector<FieldKind> kinds;
  std::vector<std::uint64_t> bits;  // int64 or double bits; for Text an index into texts
  std::vector<std::string> texts;
  std::size_t rows = 0;
  std::size_t first_row = 0;  // of the whole table
};

struct Shape {
  std::size_t fields = 0;  // expected fields per record
  std::size_t n_values = 0;
  bool labelled = false;   // first field is the row label
};

std::uint64_t bits_of(const FieldValue& v) {
  std::uint64_t b;
  std::memcpy(&b, &v.i, sizeof b);
  return b;
}

double as_double(FieldKind kind, std::uint64_t bits) {
  if (kind == FieldKind::Int) return static_cast<double>(static_cast<std::int64_t>(bits));
  if (kind != FieldKind::Float) return std::numeric_limits<double>::quiet_NaN();
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// An upper bound of the records in [begin, end), to size the chunk's storage once.
std::size_t record_bound(std::string_view text, std::size_t begin, std::size_t end) {
  const auto* first = text.data() + begin;
  const auto* last = text.data() + end;
  std::size_t lines = static_cast<std::size_t>(std::count(first, last, '\n'));
  if (lines == 0) lines = static_cast<std::size_t>(std::count(first, last, '\r'));
  return lines + 1;
}

void parse_chunk(std::string_view text, char sep, const Shape& shape, Chunk& chunk) {
  CsvRecords records(text, sep, chunk.begin, chunk.end);
  std::vector<std::string_view> fields;
  const std::size_t first = shape.labelled ? 1 : 0;
  const std::size_t bound = record_bound(text, chunk.begin, chunk.end);
  chunk.kinds.reserve(bound * shape.n_values);
  chunk.bits.reserve(bound * shape.n_values);
  if (shape.labelled) chunk.labels.reserve(bound);
  while (records.next(fields)) {
    if (fields.size() > shape.fields)
      throw TableReadError("Error tokenizing data: expected " + std::to_string(shape.fields) +
                           " fields in line " + std::to_string(line_number(text, records.record_start())) +
                           ", saw " + std::to_string(fields.size()));
    if (shape.labelled) chunk.labels.emplace_back(fields[0]);
    const std::size_t present = std::min(fields.size(), shape.fields);
    for (std::size_t f = first; f < present; ++f) {
      FieldValue v = classify_field(fields[f]);
      if (v.kind == FieldKind::Text) {
        v.i = static_cast<std::int64_t>(chunk.texts.size());
        chunk.texts.emplace_back(fields[f]);
      }
      chunk.kinds.push_back(v.kind);
      chunk.bits.push_back(bits_of(v));
    }
    for (std::size_t f = std::max(present, first); f < shape.fields; ++f) {  // a short row is padded
      chunk.kinds.push_back(FieldKind::Missing);
      chunk.bits.push_back(0);
    }
    ++chunk.rows;
  }
}

// Stretches of whole lines; only a text without quotes can be cut at any line end.
std::vector<Chunk> plan_chunks(std::string_view text, std::size_t begin) {
  const std::size_t size = text.size() - begin;
  const bool quoted = std::memchr(text.data() + begin, '"', size) != nullptr;
  constexpr std::size_t kMinChunk = 1 << 20;
  std::size_t count = quoted ? 1 : std::clamp<std::size_t>(size / kMinChunk, 1, 256);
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

using KindMask = unsigned;
constexpr KindMask bit(FieldKind k) { return 1u << static_cast<unsigned>(k); }

ColumnType type_of(KindMask m, std::size_t rows) {
  const KindMask bools = bit(FieldKind::True) | bit(FieldKind::False);
  if (rows == 0 || (m & bit(FieldKind::Text))) return ColumnType::Text;
  if (m & bools) return (m & ~bools) ? ColumnType::Text : ColumnType::Bool;
  if (m & (bit(FieldKind::Float) | bit(FieldKind::Missing))) return ColumnType::Float;
  return ColumnType::Int;
}

// Text of a value in a column that ends up holding text: what the file said, except that a
// true/false spelling becomes Python's str of the bool, as pandas keeps a bool object there.
std::optional<std::string> text_of(FieldKind kind, std::uint64_t bits, const Chunk& chunk, std::string_view raw,
                                   bool only_bools) {
  switch (kind) {
    case FieldKind::Missing: return std::nullopt;
    case FieldKind::Text: return chunk.texts[bits];
    case FieldKind::True: return only_bools ? std::string("True") : std::string(raw);
    case FieldKind::False: return only_bools ? std::string("False") : std::string(raw);
    default: return std::string(raw);
  }
}

// Every value of one text column, re-reading the raw fields of chunks that hold numbers or bools.
std::vector<std::optional<std::string>> text_column(std::string_view text, char sep, const Shape& shape,
                                                    const std::vector<Chunk>& chunks, std::size_t col,
                                                    bool only_bools) {
  std::vector<std::optional<std::string>> out;
  const std::size_t field = col + (shape.labelled ? 1 : 0);
  for (const Chunk& chunk : chunks) {
    bool needs_raw = false;
    for (std::size_t r = 0; r < chunk.rows; ++r) {
      auto kind = chunk.kinds[r * shape.n_values + col];
      needs_raw = needs_raw || (kind != FieldKind::Missing && kind != FieldKind::Text);
    }
    if (!needs_raw || only_bools) {
      for (std::size_t r = 0; r < chunk.rows; ++r) {
        const std::size_t at = r * shape.n_values + col;
        out.push_back(text_of(chunk.kinds[at], chunk.bits[at], chunk, {}, only_bools));
      }
      continue;
    }
    CsvRecords records(text, sep, chunk.begin, chunk.end);
    std::vector<std::string_view> fields;
    for (std::size_t r = 0; r < chunk.rows && records.next(fields); ++r) {
      std::string_view raw = field < fields.size() ? fields[field] : std::string_view{};
      const std::size_t at = r * shape.n_values + col;
      out.push_back(text_of(chunk.kinds[at], chunk.bits[at], chunk, raw, false));
    }
  }
  return out;
}

// Columns [c0, c1) at once, so each row's values are read as one contiguous run.
void build_columns(std::string_view text, char sep, const Shape& shape, const std::vector<Chunk>& chunks,
                   std::size_t c0, std::size_t c1, std::size_t rows, std::vector<Column>& out) {
  const std::size_t width = c1 - c0, stride = shape.n_values;
  std::vector<KindMask> masks(width, 0);
  for (const Chunk& chunk : chunks)
    for (std::size_t r = 0; r < chunk.rows; ++r) {
      const FieldKind* k = chunk.kinds.data() + r * stride + c0;
      for (std::size_t c = 0; c < width; ++c) masks[c] |= bit(k[c]);
    }
  std::vector<ColumnType> types(width);
  for (std::size_t c = 0; c < width; ++c) {
    types[c] = type_of(masks[c], rows);
    Column& column = out[c0 + c];
    column.type = types[c];
    switch (types[c]) {
      case ColumnType::Int: column.ints.resize(rows); break;
      case ColumnType::Float: column.floats.resize(rows); break;
      case ColumnType::Bool: column.bools.resize(rows); break;
      case ColumnType::Text: {
        const KindMask bools = bit(FieldKind::True) | bit(FieldKind::False);
        const bool only_bools = (masks[c] & bools) && !(masks[c] & ~(bools | bit(FieldKind::Missing)));
        column.texts = text_column(text, sep, shape, chunks, c0 + c, only_bools);
        break;
      }
    }
  }
  for (const Chunk& chunk : chunks)
    for (std::size_t r = 0; r < chunk.rows; ++r) {
      const std::size_t row = chunk.first_row + r;
      const FieldKind* k = chunk.kinds.data() + r * stride + c0;
      const std::uint64_t* b = chunk.bits.data() + r * stride + c0;
      for (std::size_t c = 0; c < width; ++c) {
        Column& column = out[c0 + c];
        switch (types[c]) {
          case ColumnType::Float: column.floats[row] = as_double(k[c], b[c]); break;
          case ColumnType::Int: column.ints[row] = static_cast<std::int64_t>(b[c]); break;
          case ColumnType::Bool: column.bools[row] = k[c] == FieldKind::True; break;
          case ColumnType::Text: break;
        }
      }
    }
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

  std::vector<Chunk> chunks = plan_chunks(text, body);
  tbb::parallel_for(std::size_t{0}, chunks.size(), [&](std::size_t i) { parse_chunk(text, sep, shape, chunks[i]); });

  std::size_t rows = 0;
  for (Chunk& c : chunks) {
    c.first_row = rows;
    rows += c.rows;
  }
  table.index.reserve(rows);
  for (Chunk& c : chunks) {
    if (shape.labelled) {
      for (auto& label : c.labels) table.index.push_back(std::move(label));
    } else {
      for (std::size_t r = 0; r < c.rows; ++r) table.index.push_back(std::to_string(table.index.size()));
    }
  }
  table.data.resize(shape.n_values);
  constexpr std::size_t kBlock = 32;
  tbb::parallel_for(std::size_t{0}, (shape.n_values + kBlock - 1) / kBlock, [&](std::size_t b) {
    build_columns(text, sep, shape, chunks, b * kBlock, std::min(shape.n_values, (b + 1) * kBlock), rows, table.data);
  });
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
