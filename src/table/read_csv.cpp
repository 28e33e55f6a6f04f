#include "table/read_csv.h"

#include <tbb/parallel_for.h>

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

// Rows parsed from one stretch of the text, values row-major with a kind per value.
struct Chunk {
  std::size_t begin = 0, end = 0;
  std::vector<std::string> labels;
  std::vector<FieldValue> values;
  std::vector<std::string> texts;  // Text values; their FieldValue.i indexes this
  std::size_t rows = 0;
};

struct Shape {
  std::size_t fields = 0;  // expected fields per record
  std::size_t n_values = 0;
  bool labelled = false;   // first field is the row label
};

void parse_chunk(std::string_view text, char sep, const Shape& shape, Chunk& chunk) {
  CsvRecords records(text, sep, chunk.begin, chunk.end);
  std::vector<std::string_view> fields;
  const std::size_t first = shape.labelled ? 1 : 0;
  while (records.next(fields)) {
    if (fields.size() > shape.fields)
      throw TableReadError("Error tokenizing data: expected " + std::to_string(shape.fields) +
                           " fields in line " + std::to_string(line_number(text, records.record_start())) +
                           ", saw " + std::to_string(fields.size()));
    if (shape.labelled) chunk.labels.emplace_back(fields[0]);
    for (std::size_t f = first; f < shape.fields; ++f) {
      if (f >= fields.size()) {  // a short row is padded with missing values
        FieldValue missing;
        missing.kind = FieldKind::Missing;
        chunk.values.push_back(missing);
        continue;
      }
      FieldValue v = classify_field(fields[f]);
      if (v.kind == FieldKind::Text) {
        v.i = static_cast<std::int64_t>(chunk.texts.size());
        chunk.texts.emplace_back(fields[f]);
      }
      chunk.values.push_back(v);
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

enum class Verdict { Int, Float, Bool, Text };

struct KindCounts {
  bool text = false, boolean = false, floating = false, missing = false, integer = false;
};

Verdict verdict_of(const KindCounts& k, std::size_t rows) {
  if (rows == 0 || k.text) return Verdict::Text;
  if (k.boolean) return (k.missing || k.floating || k.integer) ? Verdict::Text : Verdict::Bool;
  if (k.floating || k.missing) return Verdict::Float;
  return Verdict::Int;
}

// Text of a value in a column that ends up holding text: what the file said, except that a
// true/false spelling becomes Python's str of the bool, as pandas keeps a bool object there.
std::optional<std::string> text_of(const FieldValue& v, const Chunk& chunk, std::string_view raw,
                                   bool only_bools) {
  switch (v.kind) {
    case FieldKind::Missing: return std::nullopt;
    case FieldKind::Text: return chunk.texts[static_cast<std::size_t>(v.i)];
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
      auto kind = chunk.values[r * shape.n_values + col].kind;
      needs_raw = needs_raw || (kind != FieldKind::Missing && kind != FieldKind::Text);
    }
    if (!needs_raw || only_bools) {
      for (std::size_t r = 0; r < chunk.rows; ++r)
        out.push_back(text_of(chunk.values[r * shape.n_values + col], chunk, {}, only_bools));
      continue;
    }
    CsvRecords records(text, sep, chunk.begin, chunk.end);
    std::vector<std::string_view> fields;
    for (std::size_t r = 0; r < chunk.rows && records.next(fields); ++r) {
      std::string_view raw = field < fields.size() ? fields[field] : std::string_view{};
      out.push_back(text_of(chunk.values[r * shape.n_values + col], chunk, raw, false));
    }
  }
  return out;
}

Column build_column(std::string_view text, char sep, const Shape& shape, const std::vector<Chunk>& chunks,
                    std::size_t col, std::size_t rows) {
  KindCounts k;
  for (const Chunk& chunk : chunks) {
    for (std::size_t r = 0; r < chunk.rows; ++r) {
      switch (chunk.values[r * shape.n_values + col].kind) {
        case FieldKind::Missing: k.missing = true; break;
        case FieldKind::Int: k.integer = true; break;
        case FieldKind::Float: k.floating = true; break;
        case FieldKind::True:
        case FieldKind::False: k.boolean = true; break;
        case FieldKind::Text: k.text = true; break;
      }
    }
  }
  const Verdict verdict = verdict_of(k, rows);
  if (verdict == Verdict::Text) {
    const bool only_bools = k.boolean && !k.text && !k.integer && !k.floating;
    return Column::of_texts(text_column(text, sep, shape, chunks, col, only_bools));
  }
  Column out;
  switch (verdict) {
    case Verdict::Int: out.type = ColumnType::Int; out.ints.reserve(rows); break;
    case Verdict::Float: out.type = ColumnType::Float; out.floats.reserve(rows); break;
    default: out.type = ColumnType::Bool; out.bools.reserve(rows); break;
  }
  for (const Chunk& chunk : chunks) {
    for (std::size_t r = 0; r < chunk.rows; ++r) {
      const FieldValue& v = chunk.values[r * shape.n_values + col];
      if (verdict == Verdict::Int) {
        out.ints.push_back(v.i);
      } else if (verdict == Verdict::Bool) {
        out.bools.push_back(v.kind == FieldKind::True);
      } else {
        out.floats.push_back(v.kind == FieldKind::Int     ? static_cast<double>(v.i)
                             : v.kind == FieldKind::Float ? v.d
                                                          : std::numeric_limits<double>::quiet_NaN());
      }
    }
  }
  return out;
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
  for (const Chunk& c : chunks) rows += c.rows;
  table.index.reserve(rows);
  for (Chunk& c : chunks) {
    if (shape.labelled) {
      for (auto& label : c.labels) table.index.push_back(std::move(label));
    } else {
      for (std::size_t r = 0; r < c.rows; ++r) table.index.push_back(std::to_string(table.index.size()));
    }
  }
  table.data.resize(shape.n_values);
  tbb::parallel_for(std::size_t{0}, shape.n_values,
                    [&](std::size_t col) { table.data[col] = build_column(text, sep, shape, chunks, col, rows); });
  return table;
}

Table read_csv(const std::string& path, const CsvOptions& options) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw TableReadError("cannot open " + path + ": " + std::strerror(errno));
  constexpr std::size_t kBlock = 1 << 20;
  std::string content;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > 0) content.reserve(static_cast<std::size_t>(size) + kBlock);
    std::fseek(file.get(), 0, SEEK_SET);
  }
  for (;;) {
    const std::size_t had = content.size();
    content.resize(had + kBlock);
    const std::size_t n = std::fread(content.data() + had, 1, kBlock, file.get());
    content.resize(had + n);
    if (n < kBlock) break;
  }
  if (std::ferror(file.get())) throw TableReadError("cannot read " + path + ": " + std::strerror(errno));
  return parse_csv(content, options);
}

}  // namespace kalvora
