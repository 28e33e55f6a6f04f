/*
 * Counts, for each source of an analysis summary, how many features of its preprocessed matrix the
 * analysis used and why it left out the rest, and renders that as one line of card text.
 * left_out_lines walks the summary rows and skips rows whose matrix changed since the run. It
 * loads the used-features and chosen-samples tables that FeatureUse names, then passes them
 * through features_used and left_out_line.
 */
#include "callbacks/project/features_left_out.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "callbacks/clustering/complete_features.h"
#include "callbacks/project/input_stamps.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

// The matrix rows of the samples a table lists in its "Sample" column (those the matrix holds);
// nothing for a table without that column.
std::optional<std::vector<std::size_t>> listed_rows(const Table& matrix, const Table& samples) {
  const auto col = samples.find_column("Sample");
  if (!col) return std::nullopt;
  std::vector<std::size_t> rows;
  const Column& listed = samples.data[*col];
  for (std::size_t r = 0; r < listed.size(); ++r)
    if (const auto row = matrix.find_row(listed.text(r))) rows.push_back(*row);
  return rows;
}

std::vector<std::size_t> every_row(const Table& matrix) {
  std::vector<std::size_t> rows(matrix.n_rows());
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  return rows;
}

}  // namespace

FeaturesUsed features_used(const Table& matrix, const std::vector<std::string>& used,
                           const std::vector<std::size_t>& chosen_rows) {
  const std::vector<std::size_t> complete = complete_features(matrix);
  // Every feature that is not complete is counted as missing up front; only the complete ones are
  // sorted below. For example, with 10 features, 8 of them complete and 6 used, missing is 2 and
  // the other 2 go to other or non_finite.
  FeaturesUsed count{used.size(), matrix.n_cols(), matrix.n_cols() - complete.size()};
  const std::unordered_set<std::string_view> kept(used.begin(), used.end());
  for (std::size_t f : complete) {
    if (kept.count(matrix.columns[f])) continue;
    const Column& column = matrix.data[f];
    // With no chosen rows, all_of is true, so such a feature counts as other.
    const bool finite = std::all_of(chosen_rows.begin(), chosen_rows.end(),
                                    [&](std::size_t row) { return std::isfinite(column.number(row)); });
    ++(finite ? count.other : count.non_finite);
  }
  return count;
}

std::optional<std::string> left_out_line(const FeatureUse& use, std::string_view source, const FeaturesUsed& count) {
  if (count.used >= count.total) return std::nullopt;
  std::vector<std::string> reasons;
  if (count.missing > 0) reasons.push_back(fmt::format("{} for a missing value in some sample", count.missing));
  if (count.non_finite > 0)
    reasons.push_back(fmt::format("{} for a value that is not a finite number", count.non_finite));
  if (count.other > 0) reasons.push_back(fmt::format("{} for {}", count.other, use.other_reason));
  std::string line = fmt::format("{} of {}: {} of the matrix's {} features used; left out: {}.", use.analysis,
                                 py_repr_text(source), count.used, count.total, fmt::join(reasons, ", "));
  // The hint quotes the labels of the imputation dropdown and the preprocessing button.
  if (count.missing > 0)
    line += fmt::format(" An imputation ({}, then {}) fills the missing values and keeps those features.",
                        layout::quoted_label("preprocess-imputation-dropdown"), layout::quoted_label("preprocess-button"));
  return line;
}

std::vector<std::string> left_out_lines(const Project& project, const std::string& summary_path, const FeatureUse& use) {
  const auto summary = project.result(summary_path);
  const auto source = summary->find_column("Source");
  const auto base = summary->find_column("BaseName");
  std::vector<std::string> lines;
  // A summary without a Source or BaseName column yields no lines.
  if (!source || !base) return lines;
  for (std::size_t row = 0; row < summary->n_rows(); ++row) {
    const auto matrix = matrix_computed_from(project, *summary, row);
    if (!matrix) continue;
    const std::string base_name = summary->data[*base].text(row);
    const auto beside = [&](std::string_view suffix) {
      return project.beside_summary(summary_path, base_name + std::string(suffix));
    };
    std::shared_ptr<const Table> used;
    std::optional<std::vector<std::size_t>> rows;
    try {
      used = project.table(beside(use.features_suffix));
      // An empty samples_suffix means every matrix row was chosen; otherwise the samples table is
      // read and its names are matched against the matrix rows.
      rows = use.samples_suffix.empty() ? every_row(*matrix) : listed_rows(*matrix, *project.result(beside(use.samples_suffix)));
    } catch (const DataError&) {
      continue;
    }
    // A samples table without a "Sample" column skips this source.
    if (!rows) continue;
    // The row labels of the features table are the names of the features used.
    if (auto line = left_out_line(use, summary->data[*source].text(row), features_used(*matrix, used->index, *rows)))
      lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace kalvora::callbacks
