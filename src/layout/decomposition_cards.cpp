/*
 * Builds the dimensionality-reduction section: a control card that picks data sources and the
 * method, and a figure card. The figure card stacks a source and phenotype chooser row above two
 * graph panels. The control card takes a third of the row and the figure card two thirds. The
 * phenotype options and the preselected phenotype come from the shared layout state, read each
 * time a builder runs.
 */
#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

Json build_decomposition_card() {
  return row(Json::array({build_decomposition_control_card(), build_decomposition_figure_card()}),
             "decomposition-card");
}

Json build_decomposition_control_card() {
  // Principal components are the one method the run knows.
  const std::vector<std::string> method_options{"PCA"};
  // The refresh button and its spinner sit side by side in two halves.
  Json action = row(Json::array({half(Json::array({button("run-decomposition-button", "Refresh DECOMP")})),
                                 half(Json::array({spinner("decomposition", "default")}))}));
  return div(Json::array({heading("Dimensionality Reduction Analysis"), caption("Process data source(s)"),
                          empty_dropdown("decomposition-data-source-dropdown", "", true), caption("Select method"),
                          fixed_dropdown("decomposition-method-dropdown", method_options, "PCA"), line_break(),
                          std::move(action)}),
             "four columns", "decomposition_control-card");
}

Json build_decomposition_figure_card() {
  // The figure card holds no graph of its own: its chooser row comes first, so it stands above
  // both panels.
  return div(Json::array({build_decomposition_figure_control_card(), build_decomposition_figure_panels_card()}),
             "eight columns", "decomposition-figure-card");
}

Json build_decomposition_figure_control_card() {
  const LayoutState& state = layout_state();
  // The phenotype options are the sample-information columns. preferred_phenotype chooses the
  // default phenotype when it is listed, otherwise the first column, otherwise the empty text.
  return row(Json::array(
      {half(Json::array({caption("Select data source"), empty_dropdown("decomposition-figure-source-dropdown", "")})),
       half(Json::array({caption("Select phenotype"),
                         fixed_dropdown("decomposition-figure-phenotype-dropdown", state.phenotypes,
                                        preferred_phenotype(state))}))}));
}

Json build_decomposition_figure_panels_card() {
  // Both panels use the default height less 100, which is 400 pixels with the default of 500.
  const int height = layout_state().default_figure_height - 100;
  return row(Json::array({half(Json::array({caption("PCA (2-D plot)"), framed_graph("decomposition-figure-1", height)})),
                          half(Json::array({caption("PCA Variance ratio"),
                                            framed_graph("decomposition-figure-2", height)}))}));
}

}  // namespace kalvora::layout
