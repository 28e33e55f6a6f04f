/*
 * Compares the file stamps a result recorded with the stamps of the project's files now. recorded
 * reads a row's stamp, and matrix_stamp and info_stamp take the current ones. changed_inputs and
 * matrix_computed_from decide from their equality whether a result is still current.
 */
#include "callbacks/project/input_stamps.h"

#include <algorithm>

#include "table/pytext.h"
#include "table/table_file.h"

namespace kalvora::callbacks {

namespace {

std::string stamp_at(const std::string& path) {
  const auto stamp = stamp_if_file(path);
  return stamp ? stamp_text(*stamp) : std::string();
}

// The recorded stamp of a row, or "" when the table records none.
std::string recorded(const Table& table, const char* column, std::size_t row) {
  const auto col = table.find_column(column);
  // A missing column and a missing cell both read as "", which callers treat as nothing recorded.
  if (!col || table.data[*col].missing(row)) return {};
  return table.data[*col].text(row);
}

std::string matrix_stamp_of(const Project& project, const std::string& name) {
  for (const Source& source : project.sources())
    if (source.name == name) return matrix_stamp(project, source);
  // A name the project no longer lists yields "". That never equals a recorded stamp, so the
  // matrix reports as changed.
  return {};
}

}  // namespace

std::string matrix_stamp(const Project& project, const Source& source) {
  return stamp_at(project.preprocessed_path(source));
}

std::string info_stamp(const Project& project) {
  const auto meta = project.meta_file();
  return meta ? stamp_at(*meta) : std::string();
}

std::vector<std::string> changed_inputs(const Project& project, const Table& table, std::size_t row) {
  std::vector<std::string> changed;
  const std::string matrix = recorded(table, matrix_stamp_column, row);
  if (!matrix.empty()) {
    const auto source = table.find_column("Source");
    // A missing Source cell is looked up as the empty name.
    const std::string name = source && !table.data[*source].missing(row) ? table.data[*source].text(row) : "";
    if (matrix != matrix_stamp_of(project, name))
      changed.push_back("the preprocessed matrix of " + py_repr_text(name));
  }
  const std::string info = recorded(table, info_stamp_column, row);
  if (!info.empty() && info != info_stamp(project)) changed.push_back("the sample-information file");
  return changed;
}

std::vector<std::string> changed_inputs(const Project& project, const Table& table) {
  std::vector<std::string> all;
  for (std::size_t row = 0; row < table.n_rows(); ++row)
    for (std::string& phrase : changed_inputs(project, table, row))
      if (std::find(all.begin(), all.end(), phrase) == all.end()) all.push_back(std::move(phrase));
  return all;
}

std::shared_ptr<const Table> matrix_computed_from(const Project& project, const Table& summary, std::size_t row) {
  const std::string recorded_stamp = recorded(summary, matrix_stamp_column, row);
  const std::string name = recorded(summary, "Source", row);
  if (recorded_stamp.empty()) return nullptr;
  for (const Source& source : project.sources())
    if (source.name == name && matrix_stamp(project, source) == recorded_stamp) return project.matrix(source);
  return nullptr;
}

std::string changed_text(const std::vector<std::string>& changed) {
  std::string text;
  // Every join is " and ", so three phrases a, b and c give "a and b and c".
  for (std::size_t i = 0; i < changed.size(); ++i) text += (i ? " and " : "") + changed[i];
  return text;
}

}  // namespace kalvora::callbacks
