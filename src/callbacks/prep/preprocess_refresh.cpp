#include "callbacks/prep/preprocess_refresh.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "callbacks/prep/preprocess_run.h"
#include "callbacks/prep/preprocess_settings.h"
#include "callbacks/project/derived_record.h"
#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "preprocess/preprocess.h"
#include "table/pytext.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {
namespace {

// Sets `value` in `column` at every row whose Source is `source`, adding the column if needed.
void set_in_source_rows(Table& settings, const std::string& column, const std::string& source,
                        const Cell& value) {
  const Column& sources = settings.column("Source");
  const auto existing = settings.find_column(column);
  std::vector<Cell> cells;
  cells.reserve(settings.n_rows());
  for (std::size_t r = 0; r < settings.n_rows(); ++r) {
    const bool match = !sources.missing(r) && sources.text(r) == source;
    cells.push_back(match ? value : existing ? settings.data[*existing].cell(r) : Cell{});
  }
  if (existing) settings.data[*existing] = settings_column(cells);
  else settings.add_column(column, settings_column(cells));
}

std::size_t source_row(const Table& settings, const std::string& settings_path, const Source& source) {
  const auto row = first_settings_row(settings, source.name);
  if (!row)
    throw DataError("the preprocess settings table " + settings_path + " has no row for source " +
                    py_repr_text(source.name) + "; reload the page to preprocess it");
  return *row;
}

PreprocessFigure drawn(const Project& project, const Source& source, const std::string& settings_path) {
  const Table settings = read_settings_table(settings_path);
  const std::size_t row = source_row(settings, settings_path, source);
  if (preprocessed_is_current(project, source))
    if (auto matrix = project.matrix(source)) return {chartora::sample_distribution(*matrix, source.name), {}};
  try {
    PreprocessedSource computed = preprocessed_matrix(project, source, preprocess::Settings::from_row(settings, row));
    return {chartora::sample_distribution(computed.matrix, source.name), std::move(computed.losses)};
  } catch (const DataError& e) {
    // A source whose file is gone or spoilt keeps its matrix, and is drawn from it.
    const auto last = project.matrix(source);
    if (!last) throw;
    return {chartora::sample_distribution(*last, source.name),
            {std::string(e.what()) + "; drawn from its last preprocessed matrix."}};
  }
}

PreprocessFigure applied_and_written(const Project& project, const Source& source, const std::string& settings_path,
                                     const preprocess::Settings& applied) {
  std::lock_guard hold(project.lock(Folder::Preprocess));
  Table settings = read_settings_table(settings_path);
  source_row(settings, settings_path, source);
  const Inputs inputs = inputs_now(source.file, settings_text(applied));
  PreprocessedSource computed = preprocessed_matrix(project, source, applied);
  auto matrix = std::make_shared<const Table>(std::move(computed.matrix));
  Json figure = chartora::sample_distribution(*matrix, source.name);
  set_in_source_rows(settings, "Transformation", source.name, applied.transformation);
  set_in_source_rows(settings, "Filter", source.name, applied.filter);
  set_in_source_rows(settings, "Normalization", source.name, applied.normalization);
  set_in_source_rows(settings, "Imputation", source.name, applied.imputation);
  // Settings first: a kill before the matrix is in place leaves its record naming the old
  // settings, so the next load computes it with the new ones.
  update_settings_table(settings, settings_path);

  const std::string name = fs::path(project.preprocessed_path(source)).filename().string();
  const DerivedRecord record = read_record(project, Folder::Preprocess);
  DerivedRecord next{{name, inputs}};
  std::vector<std::string> kept;
  for (const Source& other : project.sources()) {
    const std::string other_name = fs::path(project.preprocessed_path(other)).filename().string();
    if (other_name == name || !project.has_matrix(other)) continue;
    kept.push_back(other_name);
    if (const auto it = record.find(other_name); it != record.end()) next.insert(*it);
  }
  project.replace_results(Folder::Preprocess, {{name, std::move(matrix), true}, record_file(next)}, kept);
  return {std::move(figure), std::move(computed.losses)};
}

}  // namespace

PreprocessFigure update_preprocess_figure(const Project& project, const Source& source,
                                          const std::optional<preprocess::Settings>& applied) {
  const std::string settings_path = project.settings_path();
  if (!is_file(settings_path)) return {chartora::build_default_fig(defaults::default_figure_height), {}};
  if (!applied) return drawn(project, source, settings_path);
  const std::string choices = Json::array({"refresh", source.name, source.file, py_repr(applied->transformation),
                                           py_repr(applied->normalization), py_repr(applied->imputation),
                                           py_repr(applied->filter)})
                                  .dump();
  return project.shared_run<PreprocessFigure>(
      Folder::Preprocess, choices, [&] { return applied_and_written(project, source, settings_path, *applied); });
}

}  // namespace kalvora::callbacks
