/*
 * Feeds the quality-control section from the project's preprocessed matrices. The source list
 * takes the sources that have a matrix, the sample list sorts one matrix's row labels and
 * preselects up to three of them, and the figures draw only those selected samples the matrix
 * holds. Each step looks the matrix up again through the project; no source or no matrix gives
 * empty options or placeholder figures.
 */
#include "callbacks/prep/quality_control.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <fmt/format.h>

#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "layout/control_labels.h"
#include "table/pytext.h"

namespace kalvora::callbacks {
namespace {

// The source's preprocessed matrix, or nothing when there is none (or no source at all).
std::shared_ptr<const Table> preprocessed_matrix(const Project& project, const std::optional<std::string>& source) {
  if (!source) return nullptr;
  return project.matrix(project.source(*source, "qc-data-source-dropdown"));
}

}  // namespace

OptionList update_qc_data_source(const Project& project) {
  OptionList result;
  for (const Source& source : project.sources())
    if (project.has_matrix(source)) result.options.push_back(option_of(source.name));
  // Without any source that has a matrix, no value is set.
  if (!result.options.empty()) result.value = result.options.front()["value"];
  return result;
}

std::vector<std::string> qc_preselection(const std::vector<std::string>& samples) {
  std::vector<std::string> chosen;
  // Case-sensitive and in list order: {"A", "QC1", "QC2", "QC3", "QC4"} gives QC1, QC2 and QC3.
  for (const std::string& id : samples)
    if (chosen.size() < 3 && id.find("QC") != std::string::npos) chosen.push_back(id);
  if (!chosen.empty()) return chosen;
  const std::vector<std::string> spl{"SPL 001", "SPL 003", "SPL 006"};
  // The fallback needs all three names present; two of them are not enough.
  const bool all_spl = std::all_of(spl.begin(), spl.end(), [&](const std::string& id) {
    return std::find(samples.begin(), samples.end(), id) != samples.end();
  });
  if (all_spl) return spl;
  // Fewer than three samples gives all of them; none gives an empty list.
  return {samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(3, samples.size()))};
}

OptionList update_qc_samples(const Project& project, const std::optional<std::string>& source) {
  OptionList result;
  // The value is a list even when there is no matrix.
  result.value = Json::array();
  const auto matrix = preprocessed_matrix(project, source);
  if (!matrix) return result;
  std::vector<std::string> samples = matrix->index;
  std::sort(samples.begin(), samples.end());  // byte order, as Python sorts text
  for (const std::string& id : samples) result.options.push_back(option_of(id));
  // The preselection runs over the sorted list, so "first" means first in byte order.
  for (const std::string& id : qc_preselection(samples)) result.value.push_back(id);
  return result;
}

QcFigures update_qc_figures(const Project& project, const std::optional<std::string>& source,
                            const std::vector<std::string>& samples) {
  const auto matrix = preprocessed_matrix(project, source);
  if (!matrix) return {chartora::build_default_fig(), chartora::build_default_fig(), {}};
  std::vector<std::string> present;
  for (const std::string& id : samples)
    if (matrix->find_row(id)) present.push_back(id);
  QcFigures figures{chartora::qc_corr_matrix_plot(*matrix, present), chartora::qc_cv_hist_plot(*matrix, present), {}};
  // No sample, or one, draws empty axes, which alone would look like a fault.
  if (samples.empty() && !matrix->index.empty())
    figures.notices.push_back(fmt::format("No sample is chosen in {}: choose the samples to compare there, two at "
                                          "least for the CV histogram.",
                                          layout::quoted_label("qc-samples-dropdown")));
  // Exactly one sample left after dropping, whatever was selected.
  if (present.size() == 1)
    figures.notices.push_back(fmt::format("A coefficient of variation needs at least 2 samples, and {} is the only one "
                                          "chosen: choose another in {} for the CV histogram.",
                                          py_repr_text(present.front()), layout::quoted_label("qc-samples-dropdown")));
  return figures;
}

}  // namespace kalvora::callbacks
