/*
 * Decides which preprocessed matrices are current, computes the others and stores them. A matrix
 * counts as current when its file is at least as new as both its source file and the settings
 * table. The page-load run refuses shared matrix paths, then under the folder's lock builds one
 * settings row per source and either keeps its matrix or computes a new one, turning a failure
 * into a notice. It then stores the table, which moves the unchanged matrices' times forward,
 * replaces the folder with the computed and kept matrices, and offers every source whose matrix
 * file exists.
 */
#include "callbacks/preprocess_run.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "callbacks/preprocess_settings.h"
#include "callbacks/progress.h"
#include "callbacks/project_files.h"
#include "errors/errors.h"
#include "preprocess/preprocess.h"
#include "table/pytext.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {
namespace {

// Any error, a missing file among them, gives no time, so that file never counts as current.
std::optional<fs::file_time_type> modified(const std::string& path) {
  std::error_code error;
  auto time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return time;
}

// Two sources with one base name would silently overwrite each other's matrix.
void refuse_shared_matrices(const Project& project, const std::vector<Source>& sources) {
  // Keyed by matrix path: "a/x.csv" and "b/x.csv" share one matrix path, the second emplace fails,
  // and both sources are named.
  std::map<std::string, const Source*> by_matrix;
  for (const Source& source : sources) {
    auto [it, fresh] = by_matrix.emplace(project.preprocessed_path(source), &source);
    if (!fresh)
      throw InputError("Sources " + py_repr_text(it->second->name) + " (" + it->second->file + ") and " +
                       py_repr_text(source.name) + " (" + source.file +
                       ") share the base name of their files and would write the same preprocessed matrix " +
                       it->first + "; rename one of the files.");
  }
}

// The columns of the stored table, then any of the six it lacks.
std::vector<std::string> settings_columns_of(const Table& stored) {
  // The stored order comes first, so hand-added columns are kept; any of the six it lacks are
  // appended.
  std::vector<std::string> columns = stored.columns;
  for (const std::string& name : preprocess_settings_columns())
    if (!stored.find_column(name)) columns.push_back(name);
  return columns;
}

// The settings row of one source, as cells in `columns` order: its first stored row, else the
// default row; columns the row does not have are missing.
std::vector<Cell> settings_row(const Table& stored, const std::vector<std::string>& columns,
                               const std::string& source) {
  const auto row = first_settings_row(stored, source);
  const Table defaults = build_default_preprocess_settings({source});
  // A source without a stored row takes row 0 of a one-source default table.
  const Table& from = row ? stored : defaults;
  const std::size_t r = row ? *row : 0;
  std::vector<Cell> cells;
  cells.reserve(columns.size());
  for (const std::string& name : columns) {
    const auto c = from.find_column(name);
    // A column the chosen table lacks, such as a hand-added one for a source with only defaults,
    // gives a missing cell.
    cells.push_back(c ? from.data[*c].cell(r) : Cell{});
  }
  return cells;
}

std::string kept_notice(const Project& project, const Source& source, const std::string& problem) {
  // Tested now, before any replacement, so it tells what the source had until this run.
  const bool has_matrix = is_file(project.preprocessed_path(source));
  return "Source " + py_repr_text(source.name) + ": " + problem +
         (has_matrix ? "; its last preprocessed matrix and settings are kept." : "; it has no preprocessed matrix.");
}

}  // namespace

bool preprocessed_is_current(const Project& project, const Source& source) {
  const auto matrix = modified(project.preprocessed_path(source));
  const auto file = modified(source.file);
  const auto settings = modified(project.settings_path());
  // All three times must exist; equal times count as current.
  return matrix && file && settings && *matrix >= *file && *matrix >= *settings;
}

void store_settings(const Project& project, const Table& settings, const std::vector<Source>& unchanged) {
  std::vector<std::string> current;
  // Collected before the table is written: after that, their times would be older than the
  // table's.
  for (const Source& source : unchanged)
    if (preprocessed_is_current(project, source)) current.push_back(project.preprocessed_path(source));
  // When this returns false nothing is written and no matrix time is touched.
  if (!update_settings_table(settings, project.settings_path())) return;
  // Set to the clock's current time, which is at least the new table's time.
  const auto now = fs::file_time_type::clock::now();
  for (const std::string& path : current) {
    std::error_code ignored;  // a matrix left behind is merely computed again at the next load
    fs::last_write_time(path, now, ignored);
  }
}

PreprocessRun init_preprocess_data(const Project& project) {
  const std::vector<Source> sources = project.sources();
  refuse_shared_matrices(project, sources);
  const std::string settings_path = project.settings_path();
  project.folder(Folder::Preprocess);

  // Held through the whole run, including the settings write and the replacement.
  std::lock_guard hold(project.lock(Folder::Preprocess));
  std::vector<std::string> names;
  for (const Source& source : sources) names.push_back(source.name);
  const Table stored =
      is_file(settings_path) ? read_settings_table(settings_path) : build_default_preprocess_settings(names);
  const std::vector<std::string> columns = settings_columns_of(stored);
  // settings_columns_of always appends "Path" when it is absent, so this index is in range.
  const std::size_t path_column = std::find(columns.begin(), columns.end(), "Path") - columns.begin();

  PreprocessRun run;
  std::vector<ResultFile> computed;
  std::vector<std::string> kept;
  std::vector<Source> unchanged;
  std::vector<std::vector<Cell>> rows;
  {
    ProgressBar progress("Preprocess", sources.size());
    for (const Source& source : sources) {
      std::vector<Cell> row = settings_row(stored, columns, source.name);
      const std::string matrix_path = project.preprocessed_path(source);
      const std::string matrix_name = fs::path(matrix_path).filename().string();
      // An unreadable file keeps its row as stored and is kept in the folder only when its matrix
      // file exists.
      if (auto problem = unreadable(source.file)) {
        run.notices.push_back(kept_notice(project, source, source.file + " " + *problem));
        if (is_file(matrix_path)) kept.push_back(matrix_name);
      } else if (first_settings_row(stored, source.name) && preprocessed_is_current(project, source)) {
        kept.push_back(matrix_name);
        unchanged.push_back(source);
      } else {
        try {
          auto matrix = std::make_shared<const Table>(preprocess::preprocess(
              *project.source_matrix(source), preprocess::Settings::from_row(settings_table_of_rows(columns, {row}), 0)));
          computed.push_back({matrix_name, std::move(matrix), true});
          // Path is set only when the matrix was computed; a kept or failed source keeps its
          // stored Path.
          row[path_column] = matrix_path;
        } catch (const DataError& e) {
          run.notices.push_back(kept_notice(project, source, e.what()));
          if (is_file(matrix_path)) kept.push_back(matrix_name);
        }
      }
      // Every source gets exactly one row, in the order of `sources`, so rows of sources no longer
      // listed and duplicate rows are dropped from the stored table.
      rows.push_back(std::move(row));
      progress.step();
    }
  }

  // Settings first: a matrix written after them is current; were a kill to come between the
  // two, the older matrices would simply be computed again at the next load.
  store_settings(project, settings_table_of_rows(columns, rows), unchanged);
  // With nothing computed the folder is not replaced.
  if (!computed.empty()) project.replace_results(Folder::Preprocess, computed, kept);

  for (const Source& source : sources)
    if (is_file(project.preprocessed_path(source))) run.sources.options.push_back(option_of(source.name));
  if (!run.sources.options.empty()) run.sources.value = run.sources.options.front()["value"];
  return run;
}

}  // namespace kalvora::callbacks
