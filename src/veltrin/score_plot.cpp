/*
 * Builds the PC1-PC2 score scatter. score_groups splits the score table's rows into per-label
 * groups of samples and coordinates, axis_title adds variance shares to the axis names, and
 * chartora draws the figure.
 */
#include <algorithm>

#include <fmt/format.h>

#include "chartora/pca_figures.h"
#include "veltrin/veltrin.h"

namespace kalvora::veltrin {

namespace {

// "PC1 (41.3%)" when the variance table gives the component's share, else "PC1".
std::string axis_title(const std::string& component, const Table* variance) {
  if (!variance) return component;
  const auto row = variance->find_row(component);
  const auto col = variance->find_column("ExplainedVarianceRatio");
  // Falls back to the bare name when the component row, the ratio column or the value is absent.
  // Example: a ratio of 0.0567 gives "PC2 (5.7%)".
  if (!row || !col || variance->data[*col].missing(*row)) return component;
  return fmt::format("{} ({:.1f}%)", component, 100 * variance->data[*col].number(*row));
}

// Groups in order of first appearance; a missing label forms the group "NA".
std::vector<chartora::ScoreGroup> score_groups(const Table& table, const Column& labels, const Column& x,
                                               const Column* y) {
  std::vector<chartora::ScoreGroup> groups;
  for (std::size_t row = 0; row < table.n_rows(); ++row) {
    const std::string label = labels.missing(row) ? "NA" : labels.text(row);
    // A linear search over the groups found so far keeps them in order of first appearance.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.name == label; });
    if (group == groups.end()) group = groups.insert(groups.end(), chartora::ScoreGroup{label, {}, {}, {}});
    group->samples.push_back(table.index[row]);
    group->x.push_back(x.number(row));
    // Without a PC2 column every y is 0, so the samples lie along PC1.
    group->y.push_back(y ? y->number(row) : 0.0);
  }
  return groups;
}

}  // namespace

Json plot_pca_scores(const Table& table, int height, const std::string& group, const Table* variance) {
  const Column& labels = table.column(group);
  const Column& x = table.column("PC1");
  const auto y = table.find_column("PC2");
  return chartora::pca_scores_plot(score_groups(table, labels, x, y ? &table.data[*y] : nullptr), group,
                                   axis_title("PC1", variance), y ? axis_title("PC2", variance) : "", height);
}

}  // namespace kalvora::veltrin
