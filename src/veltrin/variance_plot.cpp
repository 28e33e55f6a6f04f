/*
 * Builds the two-panel variance figure. The variance table gives each component's ratio and
 * cumulative ratio, top_features picks the largest Scaled contributions from the contribution
 * table, and chartora renders both panels.
 */
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "chartora/pca_figures.h"
#include "veltrin/veltrin.h"

namespace kalvora::veltrin {

namespace {

constexpr std::size_t kShownFeatures = 20;

std::vector<double> column_values(const Table& table, const std::string& name) {
  return table.column(name).numbers();
}

// The features of largest "Scaled" contribution, largest first (the first of equals first).
void top_features(const Table& contribution, chartora::VariancePanels& panels) {
  const auto row = contribution.find_row("Scaled");
  if (!row) throw std::out_of_range("no row 'Scaled' in the contribution table");
  std::vector<std::size_t> order;
  for (std::size_t c = 0; c < contribution.n_cols(); ++c)
    if (!std::isnan(contribution.data[c].number(*row))) order.push_back(c);
  const std::size_t shown = std::min(kShownFeatures, order.size());
  const auto value = [&](std::size_t c) { return contribution.data[c].number(*row); };
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                    [&](std::size_t a, std::size_t b) { return value(a) > value(b) || (value(a) == value(b) && a < b); });
  for (std::size_t i = 0; i < shown; ++i) {
    panels.features.push_back(contribution.columns[order[i]]);
    panels.contribution.push_back(value(order[i]));
  }
}

}  // namespace

Json plot_pca_variance(const Table& variance, const Table& contribution, int height) {
  chartora::VariancePanels panels;
  panels.components = variance.index;
  panels.ratio = column_values(variance, "ExplainedVarianceRatio");
  panels.cumulative = column_values(variance, "CumulativeVarianceRatio");
  top_features(contribution, panels);
  return chartora::pca_variance_plot(panels, height);
}

}  // namespace kalvora::veltrin
