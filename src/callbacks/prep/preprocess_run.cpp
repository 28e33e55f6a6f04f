/*
 * The preprocess page load, run under the Preprocess folder's lock. Each source gets its settings
 * row: its first stored row, else the default row. Its matrix is then handled one of three ways.
 * It is kept when the record says the source's file and settings still give it. It is computed
 * again otherwise. Its last matrix is kept, with a notice, when the file cannot be read or
 * preprocessing fails. Every matrix, new or carried over, is gathered in one MatrixSet and stored
 * together with the rebuilt settings table by store_settings_with.
 */
#include "callbacks/prep/preprocess_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "callbacks/prep/matrix_set.h"
#include "callbacks/prep/preprocess_settings.h"
#include "callbacks/project/derived_record.h"
#include "callbacks/project/progress.h"
#include "callbacks/project/project_files.h"
#include "errors/errors.h"
#include "table/pytext.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {
namespace {

// Two sources with one base name would silently overwrite each other's matrix.
void refuse_shared_matrices(const Project& project, const std::vector<Source>& sources) {
  // Keyed by matrix path: a second source whose files share a base name finds its path taken, and
  // emplace reports it as not fresh.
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
  // Stored columns keep their order and any extra columns; only the missing standard ones are
  // appended, so every rebuilt row has the same width.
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
  // The default table has a single row for this source, so index 0 is read when nothing is stored.
  const Table defaults = build_default_preprocess_settings({source});
  const Table& from = row ? stored : defaults;
  const std::size_t r = row ? *row : 0;
  std::vector<Cell> cells;
  cells.reserve(columns.size());
  for (const std::string& name : columns) {
    const auto c = from.find_column(name);
    // A column the chosen table lacks becomes a missing cell rather than an error.
    cells.push_back(c ? from.data[*c].cell(r) : Cell{});
  }
  return cells;
}

std::string kept_notice(bool has_matrix, const std::string& problem) {
  return problem +
         (has_matrix ? "; its last preprocessed matrix and settings are kept." : "; it has no preprocessed matrix.");
}

std::string matrix_name(const Project& project, const Source& source) {
  return fs::path(project.preprocessed_path(source)).filename().string();
}

// The record's row of the source's matrix.
const Derived* recorded_row(const Project& project, const Source& source, const DerivedRecord& record) {
  const auto recorded = record.find(matrix_name(project, source));
  return recorded == record.end() ? nullptr : &recorded->second;
}

// The matrix there is the one the source's file and settings give now. Without what its steps
// dropped (a record an earlier version wrote) it could be drawn but not told, and its file is
// trusted no further than its bytes: the run computes it again and keeps the file only when it
// holds exactly that matrix (MatrixSet::add).
bool is_current(const Project& project, const Source& source, const Derived* recorded, const Inputs& inputs) {
  // A record row without `dropped` fails here even when its inputs match, so that matrix is
  // computed again and its notice can be told.
  return recorded && recorded->inputs == inputs && recorded->dropped && project.has_matrix(source);
}

// True at the first non-NaN number; a matrix with no columns or only NaN gives false.
bool has_value(const Table& matrix) {
  for (const Column& column : matrix.data)
    for (std::size_t r = 0; r < column.size(); ++r)
      if (!std::isnan(column.number(r))) return true;
  return false;
}

// A setting in one form: a number (or a text that is one) as an integer when whole, else as
// Python writes it; missing as "NA"; any other text as it stands.
std::string setting_text(const Cell& cell) {
  // Settings are written in one form so that 2, 2.0 and "2" give the same inputs text and do not
  // make a matrix look stale.
  if (is_missing(cell)) return "NA";
  std::optional<double> number;
  if (const auto* i = std::get_if<std::int64_t>(&cell)) number = static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&cell)) number = *d;
  if (const auto* text = std::get_if<std::string>(&cell)) {
    double parsed = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
    // Only a text that parses whole counts as a number: "2" gives 2, "2x" stays text.
    if (error == std::errc() && end == text->data() + text->size() && !text->empty()) number = parsed;
  }
  if (!number) return py_str(cell);
  // Whole numbers below 1e15 print as integers (2.0 becomes "2"); 0.5 or 1e20 fall through to the
  // Python form.
  if (std::isfinite(*number) && std::trunc(*number) == *number && std::fabs(*number) < 1e15)
    return std::to_string(static_cast<std::int64_t>(*number));
  return py_str(Cell(*number));
}

PreprocessRun run_and_write(const Project& project, const std::vector<Source>& sources) {
  const std::string settings_path = project.settings_path();

  // Held across reading, computing and storing, so no other run for this folder sees a
  // half-written table and matrix set.
  std::lock_guard hold(project.lock(Folder::Preprocess));
  std::vector<std::string> names;
  for (const Source& source : sources) names.push_back(source.name);
  // With no stored table yet, every source takes its default settings.
  const Table stored =
      is_file(settings_path) ? read_settings_table(settings_path) : build_default_preprocess_settings(names);
  const std::vector<std::string> columns = settings_columns_of(stored);
  const std::size_t path_column = std::find(columns.begin(), columns.end(), "Path") - columns.begin();
  MatrixSet set(project);

  PreprocessRun run;
  std::vector<std::vector<Cell>> rows;
  {
    ProgressBar progress("Preprocess", sources.size());
    for (const Source& source : sources) {
      std::vector<Cell> row = settings_row(stored, columns, source.name);
      // Settings are parsed from a one-row table built from this row, the same way recorded_matrix
      // does, so both produce equal inputs text.
      const preprocess::Settings settings = preprocess::Settings::from_row(settings_table_of_rows(columns, {row}), 0);
      const Inputs inputs = inputs_now(source.file, settings_text(settings));
      // The last matrix stays, with the record of what it came from.
      const auto keep_last = [&](const std::string& problem) {
        run.notices.push_back(kept_notice(project.has_matrix(source), problem));
        set.keep(source);
      };
      if (auto problem = unreadable(source.file)) {
        keep_last("Source " + py_repr_text(source.name) + ": " + source.file + " " + *problem);
      } else if (is_current(project, source, set.recorded(source), inputs)) {
        set.keep(source);
        row[path_column] = project.preprocessed_path(source);
      } else {
        try {
          preprocess::Preprocessed computed = preprocessed_matrix(project, source, settings);
          // Rows of sources kept from before keep whatever Path they had; only current or newly
          // added matrices set it here.
          set.add(source, std::move(computed.matrix), {inputs, computed.dropped});
          row[path_column] = project.preprocessed_path(source);
        } catch (const DataError& e) {
          keep_last(e.what());
        }
      }
      rows.push_back(std::move(row));
      progress.step();
    }
  }

  std::optional<std::string> refused;
  try {
    // The table and the matrix replacement are stored in one call. A refused table alone gives a
    // notice. Any other DataError is held and reported once the offered sources are known.
    store_settings_with(settings_table_of_rows(columns, rows), settings_path, set.replacement());
  } catch (const SettingsNotStored& e) {
    // The matrices are in place; only the table's new rows are not.
    run.notices.push_back(std::string(e.what()) +
                          "; the preprocessed matrices are in place all the same, and the next page load writes the "
                          "table again.");
  } catch (const DataError& e) {
    refused = e.what();
  }

  // Offered sources are those with a matrix on disk after storing, including ones kept from an
  // earlier run.
  for (const Source& source : sources)
    if (project.has_matrix(source)) run.sources.options.push_back(option_of(source.name));
  // The first offered source is preselected.
  if (!run.sources.options.empty()) run.sources.value = run.sources.options.front()["value"];
  if (refused)
    run.notices.push_back(*refused + (run.sources.options.empty()
                                          ? " No source is offered until its preprocessed matrix can be written."
                                          : " The sources are offered with their last preprocessed matrices."));
  return run;
}

}  // namespace

// For example, transformation "Log2", missing normalization, imputation 0 and filter 0.5 give
// "Transformation=Log2;Normalization=NA;Imputation=0;Filter=0.5".
std::string settings_text(const preprocess::Settings& settings) {
  return "Transformation=" + setting_text(settings.transformation) +
         ";Normalization=" + setting_text(settings.normalization) +
         ";Imputation=" + setting_text(settings.imputation) + ";Filter=" + setting_text(settings.filter);
}

// Checks one source against the record without writing anything; a source with no record row gets
// the default result.
RecordedMatrix recorded_matrix(const Project& project, const Source& source) {
  const DerivedRecord record = read_record(project, Folder::Preprocess);
  const Derived* recorded = recorded_row(project, source, record);
  if (!recorded) return {};
  const std::string settings_path = project.settings_path();
  // Without a settings table the matrix cannot be current, but the losses its record keeps are
  // still returned for drawing.
  if (!is_file(settings_path)) return {false, recorded->dropped};
  const Table stored = read_settings_table(settings_path);
  const std::vector<std::string> columns = settings_columns_of(stored);
  const preprocess::Settings settings =
      preprocess::Settings::from_row(settings_table_of_rows(columns, {settings_row(stored, columns, source.name)}), 0);
  return {is_current(project, source, recorded, inputs_now(source.file, settings_text(settings))), recorded->dropped};
}

preprocess::Preprocessed preprocessed_matrix(const Project& project, const Source& source,
                                             const preprocess::Settings& settings) {
  preprocess::Preprocessed done;
  try {
    // Errors from preprocessing are rethrown prefixed with the source name, so notices say which
    // source failed.
    done = preprocess::preprocess_counted(*project.source_matrix(source), settings);
  } catch (const DataError& e) {
    throw DataError("Source " + py_repr_text(source.name) + ": " + e.what());
  }
  // A result with nothing left is refused. The message says whether no feature survived or every
  // remaining value is missing.
  if (!has_value(done.matrix))
    throw DataError("Source " + py_repr_text(source.name) + ": no value is left after preprocessing " + source.file +
                    (done.matrix.n_cols() == 0 ? " (no feature is left)" : " (every value is missing)"));
  return done;
}

PreprocessRun init_preprocess_data(const Project& project) {
  const std::vector<Source> sources = project.sources();
  // A clash is refused before anything is cleared or written.
  refuse_shared_matrices(project, sources);
  project.clear_interrupted_replacements();
  // The key holds the project's paths, so identical concurrent page loads share one run.
  return project.shared_run<PreprocessRun>(Folder::Preprocess, "run\n" + project.paths_text(),
                                           [&] { return run_and_write(project, sources); });
}

}  // namespace kalvora::callbacks
