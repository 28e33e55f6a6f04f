#include "callbacks/preprocess_run.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "callbacks/data_tables.h"
#include "callbacks/folder_lock.h"
#include "callbacks/my_path.h"
#include "callbacks/preprocess_settings.h"
#include "callbacks/progress.h"
#include "preprocess/preprocess.h"
#include "table/write_table.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {
namespace {

struct Source {
  std::string name;
  std::string file;         // placed in the sample folder when bare
  std::string matrix_path;  // Preprocess/<base>_preprocess.txt
};

std::vector<Source> existing_sources(const MyPath& my_path, const std::string& preprocess_dir) {
  std::vector<Source> sources;
  for (const auto& [name, value] : my_path.get_expression_files()) {
    std::string file = fix_path(value);
    if (!fs::exists(file)) continue;
    std::string matrix = preprocessed_matrix_path(preprocess_dir, file);
    sources.push_back({name, std::move(file), std::move(matrix)});
  }
  return sources;
}

// Two sources with one base name would silently overwrite each other's matrix.
void refuse_shared_matrices(const std::vector<Source>& sources) {
  std::map<std::string, const Source*> by_matrix;
  for (const Source& source : sources) {
    auto [it, fresh] = by_matrix.emplace(source.matrix_path, &source);
    if (!fresh)
      throw std::invalid_argument("sources '" + it->second->name + "' (" + it->second->file +
                                  ") and '" + source.name + "' (" + source.file +
                                  ") share the base name of their files and would write the same "
                                  "preprocessed matrix " + source.matrix_path);
  }
}

// The columns of the stored table, then any of the six it lacks.
std::vector<std::string> settings_columns_of(const Table& stored) {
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
  const Table& from = row ? stored : defaults;
  const std::size_t r = row ? *row : 0;
  std::vector<Cell> cells;
  cells.reserve(columns.size());
  for (const std::string& name : columns) {
    const auto c = from.find_column(name);
    cells.push_back(c ? from.data[*c].cell(r) : Cell{});
  }
  return cells;
}

Table preprocessed_matrix(const Source& source, const Table& settings_row_table) {
  return preprocess::preprocess(read_source_matrix(source.name, source.file),
                                preprocess::Settings::from_row(settings_row_table, 0));
}

// The entries a run replaces: everything in the folder but the new matrices. A sub-folder
// stops the run here, before anything is written.
std::vector<fs::path> stale_entries(const std::string& dir, const std::vector<Source>& sources) {
  std::set<std::string> keep;
  for (const Source& source : sources) keep.insert(fs::path(source.matrix_path).filename().string());
  std::vector<fs::path> stale;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (keep.count(entry.path().filename().string())) continue;
    if (fs::is_directory(fs::symlink_status(entry.path())))
      throw fs::filesystem_error("the preprocess folder holds a folder", entry.path(),
                                 std::make_error_code(std::errc::is_a_directory));
    stale.push_back(entry.path());
  }
  return stale;
}

void make_settings_folder(const std::optional<std::string>& param_dir) {
  if (!param_dir) throw std::invalid_argument("the project paths name neither ParamDir nor OutDir");
  std::error_code ignored;
  if (!fs::exists(*param_dir)) fs::create_directory(*param_dir, ignored);
  if (!fs::is_directory(*param_dir))
    throw std::runtime_error("cannot make the settings folder " + *param_dir);
}

}  // namespace

Table read_source_matrix(const std::string& source, const std::string& file) {
  auto matrix = standard_read_expression_file(file);
  if (!matrix)
    throw std::runtime_error("source '" + source + "': " + file + " is not a .xlsx, .txt, .tsv or .csv file");
  return std::move(*matrix);
}

std::string preprocessed_matrix_path(const std::string& preprocess_dir, const std::string& source_file) {
  return preprocess_dir + "/" + path_full_split(source_file).base + "_preprocess.txt";
}

OptionList init_preprocess_data(const std::string& paths) {
  MyPath my_path(paths);
  const std::string preprocess_dir = my_path.get_preprocess_dir();
  make_settings_folder(my_path.get_param_dir());
  const std::string settings_path = my_path.get_preprocess_param_path();
  const std::vector<Source> sources = existing_sources(my_path, preprocess_dir);
  refuse_shared_matrices(sources);

  std::lock_guard lock(folder_lock(preprocess_dir));
  std::vector<std::string> names;
  for (const Source& source : sources) names.push_back(source.name);
  const Table stored = fs::exists(settings_path) ? read_settings_table(settings_path)
                                                 : build_default_preprocess_settings(names);
  const std::vector<std::string> columns = settings_columns_of(stored);
  const std::size_t path_column = std::find(columns.begin(), columns.end(), "Path") - columns.begin();

  std::vector<Table> matrices;
  std::vector<std::vector<Cell>> rows;
  {
    ProgressBar progress("Preprocess", sources.size());
    for (const Source& source : sources) {
      std::vector<Cell> row = settings_row(stored, columns, source.name);
      matrices.push_back(preprocessed_matrix(source, settings_table_of_rows(columns, {row})));
      row[path_column] = source.matrix_path;
      rows.push_back(std::move(row));
      progress.step();
    }
  }

  // The new matrices are renamed into place before the stale files go, so a reader never
  // finds a processed source without its matrix; the settings table comes last.
  const std::vector<fs::path> stale = stale_entries(preprocess_dir, sources);
  for (std::size_t i = 0; i < sources.size(); ++i) write_table(matrices[i], sources[i].matrix_path);
  for (const fs::path& path : stale) fs::remove(path);
  write_settings_table(settings_table_of_rows(columns, rows), settings_path);

  OptionList result;
  for (const std::string& name : names) result.options.push_back(option_of(name));
  if (!names.empty()) result.value = names.front();
  return result;
}

}  // namespace kalvora::callbacks
