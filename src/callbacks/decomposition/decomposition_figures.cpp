/*
 * Draws the PCA score and variance figures of the decomposition section from the tables a run left
 * beside its summary, and supplies the helpers they use. Both figures first look up the source's
 * BaseName in the summary through pca_base_name and fall back to the placeholder figure when there
 * is none. They then read the tables named BaseName plus a suffix next to the summary. The score
 * figure also joins each score row to the sample-information table by sample name to add a text
 * label column.
 */
#include "callbacks/decomposition/decomposition_figures.h"

#include <unordered_map>

#include "callbacks/decomposition/decomposition_run.h"
#include "callbacks/project/data_tables.h"
#include "errors/errors.h"
#include "table/pytext.h"
#include "veltrin/veltrin.h"

namespace kalvora::callbacks {

namespace {

constexpr const char* summary_name = "the decomposition summary";

// The summary row of `source` (the first when listed twice) holding the PCA method: its
// BaseName, or nothing when there is none.
std::optional<std::string> pca_base_name(const Table& summary, const std::string& source) {
  const auto sources = summary.find_column("Source");
  if (!sources) return std::nullopt;
  for (std::size_t row = 0; row < summary.n_rows(); ++row) {
    if (summary.data[*sources].missing(row) || summary.data[*sources].text(row) != source) continue;
    const auto method = summary.find_column("Method");
    // Only the first row of the source decides: a non-PCA method there gives nothing, even when a
    // later row of the same source is PCA.
    if (!method || summary.data[*method].missing(row) || summary.data[*method].text(row) != "PCA") return std::nullopt;
    const auto base = summary.find_column("BaseName");
    // A PCA row without a BaseName is an error rather than a placeholder, because its tables
    // cannot be named.
    if (!base || summary.data[*base].missing(row))
      throw DataError(std::string(summary_name) + " gives no BaseName for source " + py_repr_text(source));
    return summary.data[*base].text(row);
  }
  return std::nullopt;
}

// One of the source's tables, found beside the summary.
std::shared_ptr<const Table> pca_table(const Project& project, const std::string& summary_path, const std::string& base,
                                       const char* suffix) {
  return project.table(project.beside_summary(summary_path, base + suffix));
}

std::string without_categorical_tag(std::string name) {
  static const std::string tag = "(Categorical)";
  // The search resumes at the erase point, so separate occurrences all go; "Tissue(Categorical)"
  // becomes "Tissue".
  for (auto at = name.find(tag); at != std::string::npos; at = name.find(tag, at)) name.erase(at, tag.size());
  return name;
}

}  // namespace

std::vector<std::string> summary_sources(const Table& summary) {
  std::vector<std::string> out;
  const auto col = summary.find_column("Source");
  if (!col) return out;
  // Repeats are kept, so the list lines up row for row with the summary.
  for (std::size_t row = 0; row < summary.n_rows(); ++row) out.push_back(summary.data[*col].text(row));
  return out;
}

std::vector<std::string> label_phenotypes(const Table& info) {
  std::vector<std::string> out;
  for (const std::string& name : info.columns)
    if (name != "Pairs" && name.find("(Numerical") == std::string::npos) out.push_back(name);
  return out;
}

LabelledScores labelled_scores(const Table& scores, const Table& info, const std::string& phenotype) {
  const Column& values = info.column(phenotype);
  std::unordered_map<std::string_view, std::size_t> row_of;
  // A sample listed twice maps to its last row, which then supplies its label; the keys are views
  // into info.index, which outlives the map within this call.
  for (std::size_t row = 0; row < info.n_rows(); ++row) row_of[info.index[row]] = row;
  std::vector<std::optional<std::string>> labels;
  labels.reserve(scores.n_rows());
  for (const std::string& sample : scores.index) {
    const auto found = row_of.find(sample);
    const bool known = found != row_of.end() && !values.missing(found->second);
    // A sample absent from the info table, or with a missing cell, gets the text "NA", so every
    // score row has a label.
    labels.push_back(known ? values.text(found->second) : "NA");
  }
  LabelledScores out{scores, without_categorical_tag(phenotype)};
  // Replacing a same-named column, rather than adding one, keeps the table from holding two
  // columns of that name.
  if (auto existing = out.table.find_column(out.group)) out.table.data[*existing] = Column::of_texts(std::move(labels));
  else out.table.add_column(out.group, Column::of_texts(std::move(labels)));
  return out;
}

chartora::Json update_decomposition_figure1(const Project& project, const std::string& source,
                                            const std::optional<std::string>& phenotype,
                                            const std::string& summary_path, int height) {
  const auto base = pca_base_name(*project.result(summary_path), source);
  // No phenotype to label the samples by ("Pairs" names pairs, not a phenotype): nothing to draw.
  if (!base || !phenotype || phenotype->empty() || *phenotype == "NA" || *phenotype == "Pairs")
    return chartora::build_default_fig(height);
  const auto info = project.info();
  // The phenotype is checked here so that labelled_scores only ever looks up a column that exists;
  // one missing from the info table gives the placeholder.
  if (!info->find_column(*phenotype)) return chartora::build_default_fig(height);
  const auto scores = pca_table(project, summary_path, *base, pca_score_suffix);
  const auto variance = pca_table(project, summary_path, *base, pca_variance_suffix);
  const LabelledScores labelled = labelled_scores(*scores, *info, *phenotype);
  return veltrin::plot_pca_scores(labelled.table, height, labelled.group, variance.get());
}

chartora::Json update_decomposition_figure2(const Project& project, const std::string& source,
                                            const std::string& summary_path, int height) {
  const auto base = pca_base_name(*project.result(summary_path), source);
  // This figure labels no samples, so only the summary row decides and no phenotype is needed.
  if (!base) return chartora::build_default_fig(height);
  const auto contribution = pca_table(project, summary_path, *base, pca_contribution_suffix);
  const auto variance = pca_table(project, summary_path, *base, pca_variance_suffix);
  return veltrin::plot_pca_variance(*variance, *contribution, height);
}

}  // namespace kalvora::callbacks
