/*
 * Draws one source's sample distribution, and when settings are applied also stores them and
 * writes the matrix. Without applied settings it reuses the current matrix, or else computes one
 * from the source file with the source's first stored row, and writes nothing. With them it takes
 * the Preprocess folder's lock, computes from the source file, sets the values in every row of the
 * source, stores the table while keeping the other sources' current matrices current, and then
 * writes the new matrix.
 */
#include "callbacks/preprocess_refresh.h"

#include <memory>
#include <mutex>

#include "callbacks/preprocess_run.h"
#include "callbacks/preprocess_settings.h"
#include "callbacks/project_files.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "preprocess/preprocess.h"
#include "table/pytext.h"

namespace kalvora::callbacks {
namespace {

// Sets `value` in `column` at every row whose Source is `source`, adding the column if needed.
void set_in_source_rows(Table& settings, const std::string& column, const std::string& source,
                        const Cell& value) {
  // Matching rows get `value`; other rows keep their cell, or get a missing one when the column is
  // new.
  const Column& sources = settings.column("Source");
  const auto existing = settings.find_column(column);
  std::vector<Cell> cells;
  cells.reserve(settings.n_rows());
  for (std::size_t r = 0; r < settings.n_rows(); ++r) {
    const bool match = !sources.missing(r) && sources.text(r) == source;
    cells.push_back(match ? value : existing ? settings.data[*existing].cell(r) : Cell{});
  }
  // Through settings_column, so an integer Filter beside text or missing cells stays written as
  // typed.
  if (existing) settings.data[*existing] = settings_column(cells);
  else settings.add_column(column, settings_column(cells));
}

}  // namespace

Json update_preprocess_figure(const Project& project, const Source& source,
                              const std::optional<preprocess::Settings>& applied) {
  const std::string settings_path = project.settings_path();
  // Without a settings table only the placeholder is drawn, at the default height.
  if (!is_file(settings_path)) return chartora::build_default_fig(defaults::default_figure_height);

  // Only a refresh that writes takes the folder's lock; a drawing one reads finished files.
  std::unique_lock<std::mutex> lock;
  // A default unique_lock owns nothing; when set, the lock is held until return.
  if (applied) lock = std::unique_lock(project.lock(Folder::Preprocess));

  Table settings = read_settings_table(settings_path);
  const auto row = first_settings_row(settings, source.name);
  if (!row)
    throw DataError("the preprocess settings table " + settings_path + " has no row for source " +
                    py_repr_text(source.name) + "; reload the page to preprocess it");
  if (!applied) {
    // A current matrix is drawn as stored; when the project gives none, it is computed below.
    if (preprocessed_is_current(project, source))
      if (auto matrix = project.matrix(source)) return chartora::sample_distribution(*matrix, source.name);
    const auto matrix = preprocess::preprocess(*project.source_matrix(source), preprocess::Settings::from_row(settings, *row));
    return chartora::sample_distribution(matrix, source.name);
  }

  // Computed from the source file, not from the stored matrix, so repeated presses give the same
  // result.
  auto matrix = std::make_shared<const Table>(preprocess::preprocess(*project.source_matrix(source), *applied));
  Json figure = chartora::sample_distribution(*matrix, source.name);
  set_in_source_rows(settings, "Transformation", source.name, applied->transformation);
  set_in_source_rows(settings, "Filter", source.name, applied->filter);
  set_in_source_rows(settings, "Normalization", source.name, applied->normalization);
  set_in_source_rows(settings, "Imputation", source.name, applied->imputation);
  // Settings first, so the matrix written after them counts as current.
  std::vector<Source> others;
  for (const Source& other : project.sources())
    if (other.name != source.name) others.push_back(other);
  store_settings(project, settings, others);
  // Kept in the cache as written: the analyses that follow read it without parsing.
  project.write_table(std::move(matrix), project.preprocessed_path(source));
  return figure;
}

}  // namespace kalvora::callbacks
