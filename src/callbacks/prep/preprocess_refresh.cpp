#include "callbacks/prep/preprocess_refresh.h"

#include <mutex>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "callbacks/prep/matrix_set.h"
#include "callbacks/prep/preprocess_run.h"
#include "callbacks/prep/preprocess_settings.h"
#include "callbacks/project/derived_record.h"
#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "preprocess/preprocess.h"
#include "table/pytext.h"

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

// "Source 'Protein': 960 values (zero or negative) have no logarithm and were taken as missing;
// the missing-value filter ("...") then removed 1794 of its 2000 features (206 kept)." Each part
// only when the step dropped something; no line when neither did. `kept` is the features of the
// matrix drawn.
std::vector<std::string> losses_said(const Source& source, const preprocess::Dropped& dropped, std::size_t kept) {
  std::vector<std::string> parts;
  if (dropped.no_logarithm == 1)
    parts.push_back("1 value (zero or negative) has no logarithm and was taken as missing");
  else if (dropped.no_logarithm > 1)
    parts.push_back(fmt::format("{} values (zero or negative) have no logarithm and were taken as missing",
                                dropped.no_logarithm));
  if (dropped.filtered_out > 0)
    parts.push_back(fmt::format("the missing-value filter ({}) {}removed {} of its {} features ({} kept)",
                                layout::quoted_label("preprocess-max-miss-ratio-input"),
                                parts.empty() ? "" : "then ", dropped.filtered_out, kept + dropped.filtered_out,
                                kept));
  if (parts.empty()) return {};
  return {fmt::format("Source {}: {}.", py_repr_text(source.name), fmt::join(parts, "; "))};
}

// The figure of `matrix` and the line of what its steps dropped; no line when that is not known
// (a matrix recorded without it).
PreprocessFigure figure_of(const Table& matrix, const Source& source,
                           const std::optional<preprocess::Dropped>& dropped) {
  return {chartora::sample_distribution(matrix, source.name),
          dropped ? losses_said(source, *dropped, matrix.n_cols()) : std::vector<std::string>{}};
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
  const RecordedMatrix recorded = recorded_matrix(project, source);
  if (recorded.current)
    if (auto matrix = project.matrix(source)) return figure_of(*matrix, source, recorded.dropped);
  try {
    const preprocess::Preprocessed computed =
        preprocessed_matrix(project, source, preprocess::Settings::from_row(settings, row));
    return figure_of(computed.matrix, source, computed.dropped);
  } catch (const DataError& e) {
    // A source whose file is gone or spoilt keeps its matrix, and is drawn from it.
    const auto last = project.matrix(source);
    if (!last) throw;
    PreprocessFigure figure = figure_of(*last, source, recorded.dropped);
    figure.notices.insert(figure.notices.begin(), std::string(e.what()) + "; drawn from its last preprocessed matrix.");
    return figure;
  }
}

// What a press whose settings could not be stored left, once its matrix set was in place.
std::string settings_lost(const Source& source, bool matrix_written) {
  const std::string matrix = "the preprocessed matrix of " + py_repr_text(source.name);
  if (!matrix_written)
    return "the settings were not stored, and " + matrix + ", the same with them as before, is kept as it was.";
  return matrix + " was replaced all the same, but the settings it was computed with were not stored: the next page "
                  "load computes it again with the stored ones.";
}

PreprocessFigure applied_and_written(const Project& project, const Source& source, const std::string& settings_path,
                                     const preprocess::Settings& applied) {
  std::lock_guard hold(project.lock(Folder::Preprocess));
  Table settings = read_settings_table(settings_path);
  source_row(settings, settings_path, source);
  const Inputs inputs = inputs_now(source.file, settings_text(applied));
  preprocess::Preprocessed computed = preprocessed_matrix(project, source, applied);
  PreprocessFigure figure = figure_of(computed.matrix, source, computed.dropped);
  set_in_source_rows(settings, "Transformation", source.name, applied.transformation);
  set_in_source_rows(settings, "Filter", source.name, applied.filter);
  set_in_source_rows(settings, "Normalization", source.name, applied.normalization);
  set_in_source_rows(settings, "Imputation", source.name, applied.imputation);

  MatrixSet set(project);
  const bool written = set.add(source, std::move(computed.matrix), {inputs, computed.dropped});
  for (const Source& other : project.sources())
    if (project.preprocessed_path(other) != project.preprocessed_path(source)) set.keep(other);
  // A refused press leaves the settings as they were, like the matrices: the next page load must
  // not apply what the press could not store.
  try {
    store_settings_with(settings, settings_path, set.replacement());
  } catch (const SettingsNotStored& e) {
    throw DataError(std::string(e.what()) + "; " + settings_lost(source, written));
  }
  return figure;
}

}  // namespace

void press_without_source(const Project& project) {
  const PreprocessRun run = init_preprocess_data(project);
  if (!run.sources.options.empty()) return;
  if (run.notices.empty()) throw InputError("The project has no data source to preprocess.");
  throw DataError(fmt::format("{}", fmt::join(run.notices, " ")));
}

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
