#include "table/read_csv.h"

#include <tbb/parallel_for.h>

#include <string>

#include "table/csv_records.h"
#include "table/csv_rows.h"
#include "table/record_starts.h"
#include "table/table_file.h"

namespace kalvora {

namespace {

std::string_view without_bom(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text;
}

// Columns typed from the kinds met: float columns keep the parsed doubles as they are, ints
// and bools are converted, text and ints beyond a double's precision are read again.
void type_columns(std::string_view text, const CsvShape& shape, const std::vector<std::size_t>& starts,
                  std::vector<std::vector<double>>& values, const std::vector<KindMask>& kinds, Table& table) {
  const std::size_t rows = starts.size();
  table.data.resize(shape.n_values);
  tbb::parallel_for(std::size_t{0}, shape.n_values, [&](std::size_t c) {
    Column& column = table.data[c];
    column.type = type_of(kinds[c], rows);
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
  if (!slow.empty()) reread_columns(text, shape, starts, slow, kinds, table.data);
}

Table parse_text(std::string_view input, const CsvOptions& options, std::vector<RenamedColumn>* renamed) {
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
  if (renamed) *renamed = std::move(names.renamed);
  CsvShape shape;
  shape.sep = sep;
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

  const TextTraits traits = text_traits(text, body);
  shape.quoted = traits.quoted;
  const std::vector<std::size_t> starts = record_starts(text, sep, body, traits);
  const std::size_t rows = starts.size();

  std::vector<std::vector<double>> values(shape.n_values);
  std::vector<double*> columns(shape.n_values);
  tbb::parallel_for(std::size_t{0}, shape.n_values, [&](std::size_t c) {
    values[c].resize(rows);
    columns[c] = values[c].data();
  });
  table.index.resize(rows);
  const std::vector<KindMask> kinds = parse_records(text, shape, starts, columns, table.index);
  if (!shape.labelled)
    tbb::parallel_for(std::size_t{0}, rows, [&](std::size_t r) { table.index[r] = std::to_string(r); });
  type_columns(text, shape, starts, values, kinds, table);
  return table;
}

}  // namespace

Table parse_csv(std::string_view text, const CsvOptions& options, std::vector<RenamedColumn>* renamed) {
  if (holds_nul(text)) throw TableReadError("the text holds NUL bytes: not a text table");
  return parse_text(text, options, renamed);
}

Table read_csv(const std::string& path, const CsvOptions& options, std::vector<RenamedColumn>* renamed) {
  const MappedTextFile file(path);
  try {
    return parse_text(file.text(), options, renamed);
  } catch (const TableReadError& e) {
    throw TableReadError(path + ": " + e.what());
  }
}

}  // namespace kalvora
