/*
 * Reads and writes the derived-from record as a table. read_record turns each row of the record
 * file into a Derived keyed by the row label. record_file builds the same five columns back from a
 * DerivedRecord for the folder replacement to write. Empty texts travel as missing cells and
 * counts travel as integers, so each field keeps its empty-or-set form across a write and a read.
 */
#include "callbacks/project/derived_record.h"

#include <cmath>
#include <memory>

#include "callbacks/project/project_files.h"
#include "errors/errors.h"
#include "table/table_file.h"

namespace kalvora::callbacks {

namespace {

std::string text_at(const Column& column, std::size_t row) { return column.missing(row) ? "" : column.text(row); }

// A count the record keeps: a whole number from 0 up; nothing for a missing or spoilt cell.
std::optional<std::size_t> count_at(const Column& column, std::size_t row) {
  const double value = column.number(row);
  // The negated test also rejects NaN. The bound stays under 2^53, where every whole double is
  // exact. For example, 3.0 gives 3, while 2.5 and -1 give nothing.
  if (!(value >= 0 && value < 9e15) || std::trunc(value) != value) return std::nullopt;
  return static_cast<std::size_t>(value);
}

// What the steps dropped, when the record says it whole.
std::optional<preprocess::Dropped> dropped_at(const Table& table, std::size_t row) {
  const auto no_logarithm = table.find_column("NoLogarithm");
  const auto filtered_out = table.find_column("FilteredOut");
  // A record lacking either column leaves dropped empty for every row.
  if (!no_logarithm || !filtered_out) return std::nullopt;
  const auto values = count_at(table.data[*no_logarithm], row);
  const auto features = count_at(table.data[*filtered_out], row);
  if (!values || !features) return std::nullopt;
  return preprocess::Dropped{*values, *features};
}

}  // namespace

Inputs inputs_now(const std::string& file, std::string settings) {
  const auto stamp = stamp_if_file(file);
  return {file, stamp ? stamp_text(*stamp) : "", std::move(settings)};
}

DerivedRecord read_record(const Project& project, Folder folder) {
  DerivedRecord record;
  const std::string path = project.file_path(folder, derived_record_name);
  // An absent file gives the empty record, with no read attempted.
  if (!is_file(path)) return record;
  std::shared_ptr<const Table> table;
  try {
    table = project.table(path);
  } catch (const DataError&) {
    return record;  // a spoilt record only costs a computation
  }
  const auto file = table->find_column("File");
  const auto stamp = table->find_column("Stamp");
  const auto settings = table->find_column("Settings");
  // A record missing any of the three columns is treated as no record at all.
  if (!file || !stamp || !settings) return record;
  for (std::size_t row = 0; row < table->n_rows(); ++row)
    record[table->index[row]] = {{text_at(table->data[*file], row), text_at(table->data[*stamp], row),
                                  text_at(table->data[*settings], row)},
                                 dropped_at(*table, row)};
  return record;
}

ResultFile record_file(const DerivedRecord& record) {
  Table table;
  table.index_name = "Table";
  std::vector<std::optional<std::string>> files, stamps, settings;
  // Numbers, not texts: the table is cached as written and read back by number.
  std::vector<Cell> no_logarithm, filtered_out;
  // An empty text becomes a missing cell, which text_at reads back as empty.
  const auto cell = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
  const auto count = [](std::size_t n) { return Cell(static_cast<std::int64_t>(n)); };
  // std::map iteration writes the rows sorted by table name.
  for (const auto& [name, derived] : record) {
    table.index.push_back(name);
    files.push_back(cell(derived.inputs.file));
    stamps.push_back(cell(derived.inputs.stamp));
    settings.push_back(cell(derived.inputs.settings));
    no_logarithm.push_back(derived.dropped ? count(derived.dropped->no_logarithm) : Cell());
    filtered_out.push_back(derived.dropped ? count(derived.dropped->filtered_out) : Cell());
  }
  table.add_column("File", Column::of_texts(std::move(files)));
  table.add_column("Stamp", Column::of_texts(std::move(stamps)));
  table.add_column("Settings", Column::of_texts(std::move(settings)));
  table.add_column("NoLogarithm", Column::of_cells(no_logarithm));
  table.add_column("FilteredOut", Column::of_cells(filtered_out));
  return {derived_record_name, std::make_shared<const Table>(std::move(table)), true};
}

}  // namespace kalvora::callbacks
