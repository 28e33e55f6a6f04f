#include "table/read_csv.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "table/csv_records.h"
#include "table/csv_rows.h"
#include "table/table_file.h"
#include "table/text_scan.h"
#include "table/text_source.h"

namespace kalvora {

namespace {

bool starts_with_bom(std::string_view text) { return text.substr(0, 3) == "\xEF\xBB\xBF"; }

// The header and what the first record says about it.
struct Head {
  std::vector<std::string> header;
  std::size_t body = 0;  // where the records start
  bool implicit_index = false;
  bool nul = false;      // a NUL byte among the bytes looked at
};

// Read from a prefix of the text, doubled until it holds the header and the first record whole.
// A NUL byte ends the search at once: a binary file is refused from its first bytes.
Head read_head(const TextSource& text, char sep) {
  std::vector<char> buffer;
  std::vector<std::string_view> fields;
  for (std::size_t prefix = std::size_t{1} << 20;; prefix *= 2) {
    const std::string_view view = text.bytes(0, prefix, buffer);
    const bool whole = view.size() == text.size();
    Head head;
    if (view.find('\0') != std::string_view::npos) {
      head.nul = true;
      return head;
    }
    CsvRecords records(view, sep, 0, view.size());
    try {
      if (!records.next(fields)) {
        if (whole) throw TableReadError("No columns to parse from file");
        continue;
      }
      if (!whole && records.position() >= view.size()) continue;
      head.header.assign(fields.begin(), fields.end());
      head.body = records.position();
      // pandas takes a first record one field longer than the header as a sign that the first
      // column holds unnamed row labels.
      const bool probed = records.next(fields);
      if (!whole && (!probed || records.position() >= view.size())) continue;
      head.implicit_index = probed && fields.size() == head.header.size() + 1;
      return head;
    } catch (const TableReadError&) {
      if (whole) throw;  // else a quoted field runs past the prefix
    }
  }
}

// Columns typed from the kinds met: float columns keep the parsed doubles as they are, ints
// and bools are converted, text and ints beyond a double's precision are read again. Label
// columns (marked in `labels`) are text whatever they hold.
void type_columns(const TextSource& text, const CsvShape& shape, const std::vector<std::size_t>& starts,
                  std::vector<std::vector<double>>& values, const std::vector<KindMask>& kinds,
                  const std::vector<char>& labels, Table& table) {
  const std::size_t rows = starts.size();
  table.data.resize(shape.n_values);
  tbb::parallel_for(std::size_t{0}, shape.n_values, [&](std::size_t c) {
    Column& column = table.data[c];
    column.type = labels[c] ? ColumnType::Text : type_of(kinds[c], rows);
    switch (column.type) {
      case ColumnType::Float: column.floats = std::move(values[c]); break;
      case ColumnType::Int:
        column.ints.resize(rows);
        if (!(kinds[c] & kBigInt))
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
    if (table.data[c].type == ColumnType::Text || (table.data[c].type == ColumnType::Int && (kinds[c] & kBigInt)))
      slow.push_back(c);
  if (!slow.empty()) reread_columns(text, shape, starts, slow, kinds, labels, table.data);
}

// The values of every record at `starts` into `table` (index and typed columns); nothing when
// the starts are lines that a quoted field runs across.
bool parse_body(const TextSource& text, const CsvShape& shape, const std::vector<std::size_t>& starts,
                StartsAre starts_are, const std::vector<char>& labels, Table& table) {
  const std::size_t rows = starts.size();
  std::vector<std::vector<double>> values(shape.n_values);
  std::vector<double*> columns(shape.n_values);
  tbb::parallel_for(std::size_t{0}, shape.n_values, [&](std::size_t c) {
    values[c].resize(rows);
    columns[c] = values[c].data();
  });
  table.index.assign(rows, std::string());
  const std::optional<std::vector<KindMask>> kinds = parse_records(text, shape, starts, columns, table.index, starts_are);
  if (!kinds) return false;
  if (!shape.labelled)
    tbb::parallel_for(std::size_t{0}, rows, [&](std::size_t r) { table.index[r] = std::to_string(r); });
  type_columns(text, shape, starts, values, *kinds, labels, table);
  return true;
}

// Per column, whether its name is one of `label_columns`.
std::vector<char> label_marks(const std::vector<std::string>& columns, const std::vector<std::string>& label_columns) {
  std::vector<char> marks(columns.size());
  for (std::size_t c = 0; c < columns.size(); ++c)
    marks[c] = std::find(label_columns.begin(), label_columns.end(), columns[c]) != label_columns.end();
  return marks;
}

// The table in `text` (past any byte-order mark); `name` says what it is in messages. The text
// is scanned once; only when a quoted field holds a line end are the records found again, in
// order, in `whole()`, the same text in memory.
Table parse_table(const TextSource& text, const std::function<std::string_view()>& whole, const CsvOptions& options,
                  std::vector<RenamedColumn>* renamed, const std::string& name) {
  const std::string refusal = name + " holds NUL bytes: not a text table";
  const Head head = read_head(text, options.sep);
  if (head.nul) throw TableReadError(refusal);
  TextScan scan = scan_body(text, head.body, options.sep);
  if (scan.nul) throw TableReadError(refusal);

  ColumnNames names = column_names(head.header);
  if (renamed) *renamed = std::move(names.renamed);
  CsvShape shape;
  shape.sep = options.sep;
  shape.quoted = scan.quoted;
  shape.labelled = head.implicit_index || options.index_col;
  shape.fields = head.header.size() + (head.implicit_index ? 1 : 0);
  shape.n_values = shape.fields - (shape.labelled ? 1 : 0);

  Table table;
  if (head.implicit_index) {
    table.columns = std::move(names.names);
  } else if (options.index_col) {
    table.index_name = names.unnamed[0] ? std::nullopt : std::optional<std::string>(names.names[0]);
    table.columns.assign(names.names.begin() + 1, names.names.end());
  } else {
    table.columns = std::move(names.names);
  }

  const std::vector<char> labels = label_marks(table.columns, options.label_columns);
  if (!parse_body(text, shape, scan.starts, scan.quoted ? StartsAre::lines : StartsAre::records, labels, table)) {
    scan.starts = quoted_record_starts(whole(), options.sep, head.body);
    parse_body(text, shape, scan.starts, StartsAre::records, labels, table);
  }
  return table;
}

}  // namespace

Table parse_csv(std::string_view text, const CsvOptions& options, std::vector<RenamedColumn>* renamed) {
  const MemoryText whole(starts_with_bom(text) ? text.substr(3) : text);
  return parse_table(whole, [&] { return whole.text(); }, options, renamed, "the text");
}

Table read_csv(const std::string& path, const CsvOptions& options, std::vector<RenamedColumn>* renamed) {
  const RegularFile file(path);
  try {
    const auto size = static_cast<std::size_t>(file.stamp().size);
    std::vector<char> buffer;
    const std::size_t skip = starts_with_bom(FileText(file.fd(), size, 0, path).bytes(0, 3, buffer)) ? 3 : 0;
    const FileText text(file.fd(), size, skip, path);
    // Mapped only for the tokenizer's walk through a text whose quoted fields hold line ends.
    std::optional<MappedTextFile> mapped;
    const auto whole = [&] {
      if (!mapped) mapped.emplace(file, path);
      return mapped->text().substr(skip);
    };
    return parse_table(text, whole, options, renamed, path);
  } catch (const TableReadError& e) {
    if (std::string_view(e.what()).starts_with(path)) throw;
    throw TableReadError(path + ": " + e.what());
  }
}

}  // namespace kalvora
