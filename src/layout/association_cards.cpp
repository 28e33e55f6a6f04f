/*
 * Builds the association section of the page as Json component trees. The section is one row that
 * puts a "four columns" control card beside an "eight columns" figure card. The figure card splits
 * into two halves: the correlation graph and the ROC graph. Each figure card reads the default
 * height from layout_state() when it is built. The survival card is built by its own function and
 * is not part of the section's row.
 */
#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

Json build_association_card() {
  return row(Json::array({build_association_control_card(), build_association_figure_card()}), "association-card");
}

// Every dropdown here starts with no options and an empty value. The "Type(s)" dropdown is the
// only one that allows several choices.
Json build_association_control_card() {
  // The two sample choosers carry the class "row", so they stand one below the other.
  Json samples = row(Json::array(
      {row(Json::array({caption("Phenotype"), empty_dropdown("assoc-target-phenotype-dropdown", "")})),
       row(Json::array({caption("Type(s)"), empty_dropdown("assoc-target-groups-dropdown", "", true)}))}));
  // The action row has two halves: the refresh button on the left, and two spinners on the right
  // ("phenotype-feature-1" and "-2"). Because the spinners are control-card spinners, they use the
  // "default" type.
  Json action = row(Json::array({half(Json::array({button("run-assoc-button", "Refresh Assoc")})),
                                 half(Json::array({spinner("phenotype-feature-1", "default"),
                                                   spinner("phenotype-feature-2", "default")}))}));
  return div(Json::array({heading("Phenotype-Feature Association Analysis"), caption("Select data source"),
                          empty_dropdown("assoc-data-source-dropdown", ""), caption("Select phenotype"),
                          empty_dropdown("assoc-phenotype-dropdown", ""), line_break(),
                          caption("Select samples by phenotype"), std::move(samples), line_break(),
                          caption("Select feature set"),
                          row(Json::array({empty_dropdown("assoc-feature-set-dropdown", "")})), line_break(),
                          std::move(action)}),
             "four columns", "association-control");
}

// The figure card has no id. Its two halves sit inside one "row", so the correlation and ROC cards
// stand side by side.
Json build_association_figure_card() {
  return div(Json::array({row(Json::array({half(Json::array({build_association_correlation_card()})),
                                           half(Json::array({build_association_roc_card()}))}))}),
             "eight columns");
}

Json build_association_correlation_card() {
  // The height is read each time the card is built, so a changed default takes effect at the next
  // build.
  const int height = layout_state().default_figure_height;
  return div(Json::array({caption("Correlation"), spinner("phenotype-feature-corr", "circle"),
                          framed_graph("assoc-corr-fig", height)}),
             "", "association-correlation-card");
}

Json build_association_roc_card() {
  const int height = layout_state().default_figure_height;
  // This card has its own feature dropdown above its graph. Only the ROC graph shows the single
  // feature chosen here.
  return div(Json::array({caption("Select feature"), empty_dropdown("assoc-roc-figure-feature-dropdown", ""),
                          spinner("phenotype-feature-roc", "circle"),
                          caption("Receiver operating characteristic curve (ROC)"),
                          framed_graph("assoc-roc-fig", height)}),
             "", "association-roc-card");
}

// Unlike the other two figure cards, the survival graph has no frame and no spinner.
Json build_association_survival_card() {
  const int height = layout_state().default_figure_height;
  return div(Json::array({caption("KaplanMeierFitter (KMF)"), graph("assoc-surv-fig", placeholder_figure(height))}),
             "", "association-survival-card");
}

}  // namespace kalvora::layout
