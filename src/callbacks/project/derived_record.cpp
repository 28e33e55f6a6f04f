#include "callbacks/project/derived_record.h"

#include <memory>

#include "callbacks/project/project_files.h"
#include "errors/errors.h"
#include "table/table_file.h"

namespace kalvora::callbacks {

namespace {

std::string text_at(const Column& column, std::size_t row) { return column.missing(row) ? "" : column.text(row); }

}  // namespace

Inputs inputs_now(const std::string& file, std::string settings) {
  const auto stamp = stamp_if_file(file);
  return {file, stamp ? stamp_text(*stamp) : "", std::move(settings)};
}

DerivedRecord read_record(const Project& project, Folder folder) {
  DerivedRecord record;
  const std::string path = project.file_path(folder, derived_record_name);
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
  if (!file || !stamp || !settings) return record;
  for (std::size_t row = 0; row < table->n_rows(); ++row)
    record[table->index[row]] = {text_at(table->data[*file], row), text_at(table->data[*stamp], row),
                                 text_at(table->data[*settings], row)};
  return record;
}

ResultFile record_file(const DerivedRecord& record) {
  Table table;
  table.index_name = "Table";
  std::vector<std::optional<std::string>> files, stamps, settings;
  const auto cell = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
  for (const auto& [name, inputs] : record) {
    table.index.push_back(name);
    files.push_back(cell(inputs.file));
    stamps.push_back(cell(inputs.stamp));
    settings.push_back(cell(inputs.settings));
  }
  table.add_column("File", Column::of_texts(std::move(files)));
  table.add_column("Stamp", Column::of_texts(std::move(stamps)));
  table.add_column("Settings", Column::of_texts(std::move(settings)));
  return {derived_record_name, std::make_shared<const Table>(std::move(table)), true};
}

}  // namespace kalvora::callbacks
