/*
 * Reads, builds and writes the preprocess settings table. A read first takes the first column as
 * row labels so that Source keeps its written text, and falls back to a plain read when that
 * column is not "Source". Tables built from rows pass each column through settings_column, so an
 * integer stays written as typed. Storing turns missing cells into "NA", stages the table beside
 * its place only when its text differs, runs `replace`, and moves the table in last.
 * update_preprocess_parameters only reads the first row of a source.
 */
#include "callbacks/prep/preprocess_settings.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "callbacks/project/my_path.h"
#include "callbacks/project/project_files.h"
#include "callbacks/project/result_folder.h"
#include "table/pytext.h"
#include "table/read_csv.h"
#include "table/write_table.h"

namespace kalvora::callbacks {
namespace {

// The Filter every default row gets, stored in an integer column.
constexpr std::int64_t kDefaultFilter = 50;

// Row labels "0" to "n-1", the index every table built here gets.
std::vector<std::string> row_labels(std::size_t n) {
  std::vector<std::string> labels;
  labels.reserve(n);
  for (std::size_t i = 0; i < n; ++i) labels.push_back(std::to_string(i));
  return labels;
}

// A read with the first column as row labels keeps that column's text exactly as written,
// which is what a source name needs; the labels then become the "Source" column again.
Table source_from_index(Table read) {
  Table table;
  // The read's labels were the source names; the rows are numbered anew from "0".
  table.index = row_labels(read.n_rows());
  table.columns.push_back("Source");
  // The Source column is built from the label texts, so no cell of it is missing.
  std::vector<std::optional<std::string>> sources(read.index.begin(), read.index.end());
  table.data.push_back(Column::of_texts(std::move(sources)));
  for (std::size_t c = 0; c < read.n_cols(); ++c) {
    table.columns.push_back(std::move(read.columns[c]));
    table.data.push_back(std::move(read.data[c]));
  }
  return table;
}

Json row_value(const Table& settings, std::size_t row, const std::string& column) {
  return cell_json(settings.column(column).cell(row));
}

}  // namespace

const std::vector<std::string>& preprocess_settings_columns() {
  static const std::vector<std::string> columns{"Source",        "Path",       "Transformation",
                                                "Normalization", "Imputation", "Filter"};
  return columns;
}

Table build_default_preprocess_settings(const std::vector<std::string>& sources) {
  const std::size_t n = sources.size();
  Table table;
  table.index = row_labels(n);
  const std::vector<std::optional<std::string>> na(n, std::string("NA"));
  table.add_column("Source", Column::of_texts({sources.begin(), sources.end()}));
  for (const char* name : {"Path", "Transformation", "Normalization", "Imputation"})
    table.add_column(name, Column::of_texts(na));
  table.add_column("Filter", Column::of_ints(std::vector<std::int64_t>(n, kDefaultFilter)));
  return table;
}

// Plain assignment, so with two rows for one source the later position wins, unlike
// first_settings_row, which picks the earlier one.
std::map<std::string, std::size_t> read_preprocess_settings(const Table& df) {
  std::map<std::string, std::size_t> rows;
  const Column& source = df.column("Source");
  for (std::size_t r = 0; r < df.n_rows(); ++r) rows[source.text(r)] = r;
  return rows;
}

Table read_settings_table(const std::string& path) {
  // Only a file whose first header is "Source" is read with that column as labels.
  Table read = read_csv(path, {.sep = '\t', .index_col = true});
  if (read.index_name == "Source") return source_from_index(std::move(read));
  // A hand-made table whose first column is not "Source": read it plainly, its sources as written.
  return read_csv(path, {.sep = '\t', .index_col = false, .label_columns = {"Source"}});
}

// A table without a Source column has no row for any source; missing Source cells never match.
std::optional<std::size_t> first_settings_row(const Table& settings, const std::string& source) {
  const auto column = settings.find_column("Source");
  if (!column) return std::nullopt;
  const Column& sources = settings.data[*column];
  for (std::size_t r = 0; r < settings.n_rows(); ++r)
    if (!sources.missing(r) && sources.text(r) == source) return r;
  return std::nullopt;
}

Column settings_column(const std::vector<Cell>& cells) {
  Column column = Column::of_cells(cells);
  // Widening shows as a Float column holding at least one integer cell: cells {50, missing} become
  // a Float column {50.0, missing}, and are turned into texts {"50", missing} here.
  const bool widened_int =
      column.type == ColumnType::Float &&
      std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return std::holds_alternative<std::int64_t>(c); });
  if (!widened_int) return column;
  std::vector<std::optional<std::string>> texts;
  texts.reserve(cells.size());
  // Missing cells stay missing; every other cell becomes its py_str text.
  for (const Cell& cell : cells)
    texts.emplace_back(is_missing(cell) ? std::nullopt : std::optional(py_str(cell)));
  return Column::of_texts(std::move(texts));
}

Table settings_table_of_rows(const std::vector<std::string>& columns,
                             const std::vector<std::vector<Cell>>& rows) {
  Table table;
  table.index = row_labels(rows.size());
  for (std::size_t c = 0; c < columns.size(); ++c) {
    std::vector<Cell> cells;
    cells.reserve(rows.size());
    // Each row needs at least as many cells as `columns`.
    for (const auto& row : rows) cells.push_back(row[c]);
    table.add_column(columns[c], settings_column(cells));
  }
  return table;
}

Table with_missing_as_na(const Table& table) {
  Table out = table;
  // Only columns holding a missing cell are rewritten, as text; the others keep their type.
  for (Column& column : out.data) {
    bool any_missing = false;
    for (std::size_t r = 0; r < column.size() && !any_missing; ++r) any_missing = column.missing(r);
    if (!any_missing) continue;
    std::vector<std::optional<std::string>> texts;
    texts.reserve(column.size());
    for (std::size_t r = 0; r < column.size(); ++r)
      texts.emplace_back(column.missing(r) ? std::string("NA") : column.text(r));
    column = Column::of_texts(std::move(texts));
  }
  return out;
}

void store_settings_with(const Table& settings, const std::string& path, const std::function<void()>& replace) {
  // Temporary files of earlier interrupted writes go before a new one is staged.
  clear_write_leftovers(path);
  const Table stored = with_missing_as_na(settings);
  std::optional<StagedProjectTable> staged;
  // The table is staged only when the file's text differs; when it holds the same text nothing is
  // staged, but `replace` still runs.
  if (!holds_text(path, table_text(stored, /*with_index=*/false))) staged.emplace(stored, path, /*with_index=*/false);
  // Staging comes before `replace`, so a refused staging write throws before any matrix is moved.
  if (replace) replace();
  if (!staged) return;
  try {
    staged->commit();
  } catch (const DataError& e) {
    // After a replacement the matrices it wrote are in place: only the caller can say what that
    // means for them.
    if (replace) throw SettingsNotStored(e.what());
    // Without `replace` nothing was moved, so the refusal is reported as results not replaced.
    throw not_replaced(e.what());
  }
}

PreprocessParameters update_preprocess_parameters(const Project& project, const std::optional<std::string>& source) {
  const std::string settings_path = project.settings_path();
  // No source or no settings file gives the struct's defaults.
  if (!source || !std::filesystem::is_regular_file(settings_path)) return {};
  const Table settings = read_settings_table(settings_path);
  const auto row = first_settings_row(settings, *source);
  if (!row) return {};
  // Values in the struct's field order: transformation, filter, normalization, imputation.
  return {row_value(settings, *row, "Transformation"), row_value(settings, *row, "Filter"),
          row_value(settings, *row, "Normalization"), row_value(settings, *row, "Imputation")};
}

}  // namespace kalvora::callbacks
