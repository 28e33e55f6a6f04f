/*
 * Builds the differential-expression section: one row of three cards, each with the "four columns"
 * class, so each takes a third of the row. The control card collects data source, phenotype, test
 * method, the FDR and fold-change cutoffs, and the target and reference groups. The volcano and
 * box-plot cards both come from figure_card and differ only in their ids and captions. The
 * phenotype options and the preselected phenotype come from the layout state at the moment of the
 * call.
 */
#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

namespace dcc = web::dcc;

namespace {

// Builds a half-width number input. The value given here is the page's starting cutoff, and
// initial_value later reads it back by id.
Json cutoff_input(const std::string& id, const std::string& placeholder, double value) {
  return dcc::Input(
      {{"id", id}, {"type", "number"}, {"placeholder", placeholder}, {"value", value}, {"style", {{"width", "50%"}}}});
}

// The volcano and box-plot cards share one shape: a chooser above a spinner and a framed graph.
// Their graphs start without a height, unlike the other sections', so they take the browser's
// default size.
Json figure_card(const std::string& id, const std::string& chooser_caption, const std::string& chooser_id,
                 const std::string& figure_caption, const std::string& spinner_suffix, const std::string& graph_id) {
  // The class is fixed to "four columns" here, so both figure cards take a third of the row, like
  // the control card.
  return div(Json::array({caption(chooser_caption), empty_dropdown(chooser_id, ""), line_break(),
                          caption(figure_caption), spinner(spinner_suffix, "circle"),
                          figure_frame(Json::array({graph(graph_id, unsized_placeholder_figure())}))}),
             "four columns", id);
}

}  // namespace

Json build_diff_card() {
  return row(Json::array({build_diff_control_card(), build_diff_volcano_card(), build_diff_boxplot_card()}),
             "diff-exp-analysis-component");
}

Json build_diff_control_card() {
  const LayoutState& state = layout_state();
  // The default passed below, "Wilcoxon(Unpaired)", is the third of these four entries.
  const std::vector<std::string> methods{"T-test(Unpaired)", "T-test(Paired)", "Wilcoxon(Unpaired)",
                                         "Wilcoxon(Paired)"};
  // The fold-change input holds the fold change itself; the run takes its logarithm.
  Json cutoffs = div(Json::array({half(Json::array({caption("FDR threshold"),
                                                    cutoff_input("diff-fdr-input", "FDR threshold", 0.01)})),
                                  half(Json::array({caption("Fold change"),
                                                    cutoff_input("diff-log2fc-input", "Fold change threshold", 1.5)}))}));
  // Unlike other sections, this button pair sits in a plain Div rather than a row. The grid
  // sheet's div:has(> .columns) rule still holds its floats.
  Json action = div(Json::array({half(Json::array({button("run-diff-button", "Refresh diff")})),
                                 half(Json::array({spinner("diff-calculation", "default")}))}));
  // control_labels names each control by the caption read just before it. For example,
  // diff-fdr-input becomes "FDR threshold", diff-log2fc-input becomes "Fold change" and
  // refer-groups-dropdown becomes "Select reference group".
  return div(Json::array({heading("Differential Expression Analysis"), caption("Select data source"),
                          empty_dropdown("diff-data-source-dropdown", "", true), caption("Select phenotype"),
                          fixed_dropdown("phenotype-dropdown", state.phenotypes, preferred_phenotype(state)),
                          caption("Select methods"),
                          fixed_dropdown("diff-exp-analysis-methods-dropdown", methods, "Wilcoxon(Unpaired)"),
                          std::move(cutoffs), line_break(), caption("Select target group"),
                          empty_dropdown("target-groups-dropdown", ""), caption("Select reference group"),
                          empty_dropdown("refer-groups-dropdown", ""), line_break(), std::move(action)}),
             "four columns", "diff-exp-analysis-control-card");
}

Json build_diff_volcano_card() {
  // The suffix "diff-volcano" and the graph id "diff-volcano-fig" keep this card's spinner and
  // graph apart from the box card's.
  return figure_card("diff-exp-analysis-volcano", "Figure Data Source", "diff-fig-source-dropdown", "Volcano plot",
                     "diff-volcano", "diff-volcano-fig");
}

Json build_diff_boxplot_card() {
  // The chooser here is captioned "Figure Feature" and the spinner suffix is "diff-box";
  // everything else matches the volcano card.
  return figure_card("diff-exp-analysis-box", "Figure Feature", "diff-gene-dropdown", "Box plot", "diff-box",
                     "diff-box-fig");
}

}  // namespace kalvora::layout
