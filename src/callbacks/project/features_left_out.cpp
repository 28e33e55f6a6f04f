#include "callbacks/project/features_left_out.h"

#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "callbacks/clustering/complete_features.h"
#include "callbacks/project/input_stamps.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

std::optional<std::string> left_out_line(std::string_view analysis, std::string_view source, const FeaturesUsed& count,
                                         std::string_view other_reason) {
  if (count.used >= count.total) return std::nullopt;
  std::vector<std::string> reasons;
  if (count.missing > 0) reasons.push_back(fmt::format("{} for a missing value in some sample", count.missing));
  if (count.other > 0) reasons.push_back(fmt::format("{} for {}", count.other, other_reason));
  std::string line = fmt::format("{} of {}: {} of the matrix's {} features used; left out: {}.", analysis,
                                 py_repr_text(source), count.used, count.total, fmt::join(reasons, ", "));
  if (count.missing > 0)
    line += fmt::format(" An imputation ({}, then {}) fills the missing values and keeps those features.",
                        layout::quoted_label("preprocess-imputation-dropdown"), layout::quoted_label("preprocess-button"));
  return line;
}

std::vector<std::string> left_out_lines(const Project& project, const std::string& summary_path,
                                        std::string_view table_suffix, std::string_view analysis,
                                        std::string_view other_reason) {
  const auto summary = project.result(summary_path);
  const auto source = summary->find_column("Source");
  const auto base = summary->find_column("BaseName");
  std::vector<std::string> lines;
  if (!source || !base) return lines;
  for (std::size_t row = 0; row < summary->n_rows(); ++row) {
    const auto matrix = matrix_computed_from(project, *summary, row);
    if (!matrix) continue;
    std::shared_ptr<const Table> used;
    try {
      used = project.table(project.beside_summary(summary_path, summary->data[*base].text(row) + std::string(table_suffix)));
    } catch (const DataError&) {
      continue;
    }
    const std::size_t complete = complete_features(*matrix).size();
    const FeaturesUsed count{used->n_rows(), matrix->n_cols(), matrix->n_cols() - complete,
                             complete > used->n_rows() ? complete - used->n_rows() : 0};
    if (auto line = left_out_line(analysis, summary->data[*source].text(row), count, other_reason))
      lines.push_back(std::move(*line));
  }
  return lines;
}

}  // namespace kalvora::callbacks
