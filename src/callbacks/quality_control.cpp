/*
 * Feeds the quality-control section: it lists the sources that have a preprocessed matrix, offers
 * that matrix's samples with a preselection, and draws the two QC figures. Each callback builds a
 * MyPath from the project paths text. update_qc_samples and update_qc_figures load the matrix
 * through preprocessed_matrix, so a source without one gives empty options or placeholder figures
 * rather than an error. update_qc_data_source instead checks for the matrix file by name.
 * qc_preselection takes the samples in the order it is given them, which update_qc_samples sorts
 * first.
 */
#include "callbacks/quality_control.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "callbacks/callback_helpers.h"
#include "callbacks/data_tables.h"
#include "callbacks/my_path.h"
#include "chartora/chartora.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {
namespace {

// The source's preprocessed matrix, or nothing when there is none (or no source at all).
std::optional<Table> preprocessed_matrix(const MyPath& my_path, const Json& source) {
  // A null source passes no name to get_preprocess_path.
  const std::optional<std::string> name =
      source.is_null() ? std::nullopt : std::optional(py_str_value(source));
  const std::string path = my_path.get_preprocess_path(name);
  // "NA" and a path that does not exist both count as no matrix.
  if (path == "NA" || !fs::exists(path)) return std::nullopt;
  auto matrix = standard_read_expression_file(path);
  // A file that exists but has a type the reader does not handle is an error, unlike a missing
  // one.
  if (!matrix) throw std::runtime_error(path + " is not a .xlsx, .txt, .tsv or .csv file");
  return matrix;
}

// The selection as sample ids: a list of ids, or the empty text the dropdown starts with.
std::vector<std::string> selected_samples(const Json& value, const Table& matrix) {
  std::vector<std::string> samples;
  // Anything but a list, such as the dropdown's starting empty text, selects nothing.
  if (!value.is_array()) return samples;
  for (const Json& id : value) {
    std::string text = py_str_value(id);
    // Ids the matrix lacks are dropped.
    if (matrix.find_row(text)) samples.push_back(std::move(text));
  }
  return samples;
}

}  // namespace

OptionList update_qc_data_source(const std::string& paths) {
  MyPath my_path(paths);
  const std::string preprocess_dir = my_path.get_preprocess_dir();
  OptionList result;
  for (const auto& [source, file] : my_path.get_expression_files()) {
    // The file looked for is the expression file's base name followed by "_preprocess.txt", inside
    // the preprocess folder.
    const std::string matrix = preprocess_dir + "/" + path_full_split(file).base + "_preprocess.txt";
    if (fs::exists(matrix)) result.options.push_back(option_of(source));
  }
  // When no source qualifies, the value is left as OptionList sets it.
  if (!result.options.empty()) result.value = result.options.front()["value"];
  return result;
}

std::vector<std::string> qc_preselection(const std::vector<std::string>& samples) {
  std::vector<std::string> chosen;
  for (const std::string& id : samples)
    if (chosen.size() < 3 && id.find("QC") != std::string::npos) chosen.push_back(id);
  if (!chosen.empty()) return chosen;
  const std::vector<std::string> spl{"SPL 001", "SPL 003", "SPL 006"};
  const bool all_spl = std::all_of(spl.begin(), spl.end(), [&](const std::string& id) {
    return std::find(samples.begin(), samples.end(), id) != samples.end();
  });
  if (all_spl) return spl;
  // With fewer than three samples all of them are returned; with none, an empty list.
  return {samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, samples.size()))};
}

OptionList update_qc_samples(const Json& source, const std::string& paths) {
  MyPath my_path(paths);
  OptionList result;
  // The value is a list even when no matrix is found.
  result.value = Json::array();
  const auto matrix = preprocessed_matrix(my_path, source);
  if (!matrix) return result;
  std::vector<std::string> samples = matrix->index;
  std::sort(samples.begin(), samples.end());  // byte order, as Python sorts text
  for (const std::string& id : samples) result.options.push_back(option_of(id));
  for (const std::string& id : qc_preselection(samples)) result.value.push_back(id);
  return result;
}

std::pair<Json, Json> update_qc_figures(const std::vector<Json>& args,
                                        const std::vector<std::string>& inputs,
                                        const std::vector<std::string>& states) {
  const ComponentValues kwargs = build_default_kwargs(inputs, states, args);
  const Json paths = value_or_null(kwargs, "Paths");
  // Without the paths text no matrix can be located, so this is refused outright.
  if (!paths.is_string()) throw std::invalid_argument("the QC figures need the project paths text");
  MyPath my_path(paths.get<std::string>());
  const auto matrix = preprocessed_matrix(my_path, value_or_null(kwargs, "qc-data-source-dropdown"));
  // Both figures become placeholders when the source has no matrix.
  if (!matrix) return {chartora::build_default_fig(), chartora::build_default_fig()};

  const std::vector<std::string> samples =
      selected_samples(required_value(kwargs, "qc-samples-dropdown"), *matrix);
  Json corr = chartora::qc_corr_matrix_plot(*matrix, samples);
  Json cv = chartora::qc_cv_hist_plot(*matrix, samples);
  return {std::move(corr), std::move(cv)};
}

}  // namespace kalvora::callbacks
