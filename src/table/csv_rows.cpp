#include "table/csv_rows.h"

#include <fast_float/fast_float.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <optional>

#include "errors/stop.h"
#include "table/csv_records.h"
#include "table/table_error.h"

namespace kalvora {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kExact = std::int64_t{1} << 53;

inline bool ends_field(char c, char sep) { return c == sep || c == '\n' || c == '\r'; }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

const char* field_end(const char* p, const char* end, char sep) {
  while (p < end && !ends_field(*p, sep)) ++p;
  return p;
}

// A separator that can be part of a number would be read into it.
bool numbers_stop_at(char sep) {
  return !is_digit(sep) && std::string_view("+-.eEinfatyINFATY").find(sep) == std::string_view::npos;
}

// A plain decimal number that fills its field, read without first looking for the field's
// end: the common case of a numeric table. Returns where the field ends, or nullptr for
// anything else (blanks, markers, bools, text, ints over 18 digits, infinities), which
// classify_field then decides by the same rules.
const char* quick_number(const char* p, const char* end, char sep, FieldValue& v) {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (q < end && (*q == '-' || *q == '+')) ++q;
  const char* const digits = q;
  std::uint64_t magnitude = 0;
  while (q < end && is_digit(*q)) magnitude = magnitude * 10 + static_cast<unsigned>(*q++ - '0');
  if (q == end || ends_field(*q, sep)) {
    if (q == digits || q - digits > 18) return nullptr;
    v.kind = FieldKind::Int;
    v.i = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    return q;
  }
  const char* first = p;
  if (*p == '+') {  // as classify_field: a plus sign only before a digit or a point
    if (p + 1 >= end || !(p[1] == '.' || is_digit(p[1]))) return nullptr;
    ++first;
  }
  double d = 0;
  const auto [stop, ec] = fast_float::from_chars(first, end, d);
  if (ec != std::errc() || (stop != end && !ends_field(*stop, sep)) || !std::isfinite(d)) return nullptr;
  v.kind = FieldKind::Float;
  v.d = d;
  return stop;
}

double value_of(const FieldValue& v, KindMask& kinds) {
  kinds |= kind_bit(v.kind);
  switch (v.kind) {
    case FieldKind::Int:
      if (v.i > kExact || v.i < -kExact) kinds |= kBigInt;
      return static_cast<double>(v.i);
    case FieldKind::Float: return v.d;
    case FieldKind::True: return 1.0;
    case FieldKind::False: return 0.0;
    default: return kNaN;
  }
}

// Records are read from `view`, which holds the text from offset `view_from` on.
struct TextView {
  std::string_view view;
  std::size_t from = 0;
};

[[noreturn]] void too_long(const TextSource& text, const TextView& at, const CsvShape& shape, std::size_t start) {
  CsvRecords records(at.view, shape.sep, start - at.from, at.view.size());
  std::vector<std::string_view> fields;
  records.next(fields);
  throw TableReadError("Error tokenizing data: expected " + std::to_string(shape.fields) + " fields in line " +
                       std::to_string(line_number(text, start)) + ", saw " + std::to_string(fields.size()));
}

// One record into a row of doubles (n_values of them), its label into `label`.
class RecordParser {
 public:
  RecordParser(const TextSource& text, const CsvShape& shape)
      : text_(text), shape_(shape), first_(shape.labelled ? 1 : 0), quick_(numbers_stop_at(shape.sep)) {}

  char sep() const { return shape_.sep; }

  // A record of a text without quotes, read field by field from `start`.
  void plain(const TextView& at, std::size_t start, double* row, KindMask* kinds, std::string* label) const {
    const char* p = at.view.data() + (start - at.from);
    const char* const end = at.view.data() + at.view.size();
    const char sep = shape_.sep;
    std::size_t f = 0;
    bool more = true;
    if (label) {
      const char* stop = field_end(p, end, sep);
      label->assign(p, stop);
      f = 1;
      p = stop;
      more = p < end && *p == sep;
      p += more;
    }
    while (more) {
      if (f == shape_.fields) too_long(text_, at, shape_, start);
      FieldValue v;
      const char* stop = quick_ ? quick_number(p, end, sep, v) : nullptr;
      if (!stop) {
        stop = field_end(p, end, sep);
        v = classify_field(std::string_view(p, static_cast<std::size_t>(stop - p)));
      }
      row[f - first_] = value_of(v, kinds[f - first_]);
      ++f;
      p = stop;
      more = p < end && *p == sep;
      p += more;
    }
    pad(f, row, kinds);
  }

  // A record already split into fields by the full tokenizer.
  void tokenized(const std::vector<std::string_view>& fields, const TextView& at, std::size_t start, double* row,
                 KindMask* kinds, std::string* label) const {
    if (fields.size() > shape_.fields) too_long(text_, at, shape_, start);
    if (label) label->assign(fields[0]);
    std::size_t f = first_;
    for (; f < fields.size(); ++f) row[f - first_] = value_of(classify_field(fields[f]), kinds[f - first_]);
    pad(std::max(f, first_), row, kinds);
  }

 private:
  // A short record is padded with missing values.
  void pad(std::size_t f, double* row, KindMask* kinds) const {
    for (; f < shape_.fields; ++f) {
      kinds[f - first_] |= kind_bit(FieldKind::Missing);
      row[f - first_] = kNaN;
    }
  }

  const TextSource& text_;
  const CsvShape& shape_;
  std::size_t first_;
  bool quick_;
};

// The text of records [first, last): up to the next record's start, or the end of the text.
TextView records_text(const TextSource& text, const std::vector<std::size_t>& starts, std::size_t first,
                      std::size_t last) {
  const std::size_t to = last < starts.size() ? starts[last] : text.size();
  return {text.bytes(starts[first], to, thread_buffer(0)), starts[first]};
}

// Records are parsed a few at a time into a row-major stage, then stored column by column, so
// each column gets its values for those records in one cache line instead of one line touched
// per value; a wide table would otherwise touch every column's line for every record. Fewer
// records go together when there are too few groups to keep every core busy.
std::size_t rows_per_group(std::size_t rows) {
  const auto workers = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  std::size_t group = 8;
  while (group > 1 && rows < group * 8 * workers) group /= 2;
  return group;
}

// What one thread gathers during one read.
struct Worker {
  std::vector<KindMask> kinds;
  std::vector<std::string_view> fields;
};

// The calling thread's stage, kept from one read to the next so that its pages are not brought
// in again (a fresh page costs a fault, which on some virtual machines is an expensive exit).
// A task uses it from start to end without yielding, so no other task on the thread sees it.
double* stage_of_thread(std::size_t size) {
  thread_local std::vector<double> stage;
  if (stage.size() < size) stage.resize(size);
  return stage.data();
}

// The records [first, first + count) of a quoted text, read by the full tokenizer from the
// group's text `at`. Returns whether each record started at its given start. The group's text
// ends with a line end, so a record whose quoted field runs past it finds its field left open
// there and throws.
bool tokenized_group(const RecordParser& parser, const TextView& at, const std::vector<std::size_t>& starts,
                     std::size_t first, std::size_t count, std::vector<std::string>* labels, double* stage,
                     std::size_t n, Worker& w) {
  CsvRecords records(at.view, parser.sep(), 0, at.view.size());
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t row = first + k;
    if (!records.next(w.fields) || records.record_start() != starts[row] - at.from) return false;
    parser.tokenized(w.fields, at, starts[row], stage + k * n, w.kinds.data(), labels ? &(*labels)[row] : nullptr);
  }
  return true;
}

}  // namespace

ColumnType type_of(KindMask m, std::size_t rows) {
  m &= static_cast<KindMask>(~kBigInt);
  if (rows == 0 || (m & kind_bit(FieldKind::Text))) return ColumnType::Text;
  if (m & kBools) return (m & ~kBools) ? ColumnType::Text : ColumnType::Bool;
  if (m & (kind_bit(FieldKind::Float) | kind_bit(FieldKind::Missing))) return ColumnType::Float;
  return ColumnType::Int;
}

std::optional<std::vector<KindMask>> parse_records(const TextSource& text, const CsvShape& shape,
                                                   const std::vector<std::size_t>& starts,
                                                   const std::vector<double*>& columns,
                                                   std::vector<std::string>& labels, StartsAre starts_are) {
  const std::size_t rows = starts.size(), n = shape.n_values;
  const std::size_t group = rows_per_group(rows), groups = (rows + group - 1) / group;
  // Tasks of about 256 KB of text, however short the records.
  const std::size_t text_per_group = rows ? (text.size() - starts.front()) / rows * group + 1 : 1;
  const std::size_t grain = std::max<std::size_t>(1, (std::size_t{1} << 18) / text_per_group);
  tbb::enumerable_thread_specific<Worker> workers([&] {
    Worker w;
    w.kinds.assign(n, 0);
    return w;
  });
  const RecordParser parser(text, shape);
  const bool confirming = shape.quoted && starts_are == StartsAre::lines;
  std::atomic<bool> misread{false};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, groups, grain), [&](const tbb::blocked_range<std::size_t>& r) {
    throw_if_stopped();
    Worker& w = workers.local();
    double* const stage = stage_of_thread(group * n);
    for (std::size_t g = r.begin(); g != r.end(); ++g) {
      if (misread.load(std::memory_order_relaxed)) return;
      const std::size_t first = g * group, count = std::min(rows, first + group) - first;
      const TextView at = records_text(text, starts, first, first + count);
      if (!shape.quoted) {
        for (std::size_t k = 0; k < count; ++k) {
          const std::size_t row = first + k;
          parser.plain(at, starts[row], stage + k * n, w.kinds.data(), shape.labelled ? &labels[row] : nullptr);
        }
      } else if (!confirming) {
        tokenized_group(parser, at, starts, first, count, shape.labelled ? &labels : nullptr, stage, n, w);
      } else {
        // A record that does not end at the next start, or a quoted field left open at the end of
        // the group's text, means a quoted field held a line end: the starts do not hold. A
        // record read from a wrong start may look too long; that is no error of the text.
        bool held = false;
        try {
          held = tokenized_group(parser, at, starts, first, count, shape.labelled ? &labels : nullptr, stage, n, w);
        } catch (const TableReadError&) {
        }
        if (!held) {
          misread = true;
          return;
        }
      }
      for (std::size_t c = 0; c < n; ++c) {
        double* out = columns[c] + first;
        for (std::size_t k = 0; k < count; ++k) out[k] = stage[k * n + c];
      }
    }
  });
  if (misread) return std::nullopt;
  std::vector<KindMask> kinds(n, 0);
  for (const Worker& w : workers)
    for (std::size_t c = 0; c < n; ++c) kinds[c] |= w.kinds[c];
  return kinds;
}

namespace {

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

}  // namespace

void reread_columns(const TextSource& text, const CsvShape& shape, const std::vector<std::size_t>& starts,
                    const std::vector<std::size_t>& slow, const std::vector<KindMask>& kinds,
                    const std::vector<char>& labels, std::vector<Column>& data) {
  const std::size_t first = shape.labelled ? 1 : 0;
  const tbb::blocked_range<std::size_t> all(0, starts.size(), 64);
  tbb::parallel_for(all, [&](const tbb::blocked_range<std::size_t>& r) {
    throw_if_stopped();
    const TextView at = records_text(text, starts, r.begin(), r.end());
    CsvRecords records(at.view, shape.sep, 0, at.view.size());
    std::vector<std::string_view> fields;
    for (std::size_t row = r.begin(); row != r.end() && records.next(fields); ++row) {
      for (std::size_t c : slow) {
        const std::size_t f = c + first;
        const std::string_view raw = f < fields.size() ? fields[f] : std::string_view();
        const FieldValue v = f < fields.size() ? classify_field(raw) : FieldValue{};
        const FieldKind kind = f < fields.size() ? v.kind : FieldKind::Missing;
        Column& column = data[c];
        if (column.type == ColumnType::Int) {
          column.ints[row] = v.i;
        } else if (labels[c]) {
          column.texts[row] = raw.empty() ? std::nullopt : std::optional<std::string>(raw);
        } else {
          const bool only_bools = (kinds[c] & kBools) && !(kinds[c] & ~(kBools | kind_bit(FieldKind::Missing)));
          column.texts[row] = text_of(kind, raw, only_bools);
        }
      }
    }
  });
}

}  // namespace kalvora
