/*
 * Builds the expression quality-control row as JSON: a control card for choosing the data source
 * and the QC or target samples, then a correlation-matrix card and a CV histogram card.
 * build_qc_card calls the three builders in that order.
 */
#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

Json build_qc_card() {
  return row(Json::array({build_qc_control_card(), build_qc_corr_card(), build_qc_cv_card()}), "qc-card");
}

Json build_qc_control_card() {
  return div(Json::array({heading("Expression Quality Control"), caption("Select data source"),
                          empty_dropdown("qc-data-source-dropdown", ""), line_break(),
                          caption("Select QC or target samples"),
                          // Starts at the empty text, not an empty list, although it allows several choices.
                          empty_dropdown("qc-samples-dropdown", "", true), line_break(), spinner("qc", "default")}),
             "four columns", "qc-control-card");
}

Json build_qc_corr_card() {
  // Both QC figures are 100 below the shared default height, read at each call: a default of 600
  // gives 500.
  const int height = layout_state().default_figure_height - 100;
  return div(Json::array({caption("Correlation Matrix"),
                          framed_graph("qc-corr-fig", height)}),
             "four columns", "qc-corr-card");
}

Json build_qc_cv_card() {
  // Uses the same reduced height as the correlation card.
  const int height = layout_state().default_figure_height - 100;
  return div(Json::array({caption("Histogram (CV)"),
                          framed_graph("qc-cv-fig", height)}),
             "four columns", "qc-cv-card");
}

}  // namespace kalvora::layout
