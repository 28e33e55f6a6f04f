/*
 * Builds the phenotype profiling row of the page as JSON: three four-column cards, for choosing a
 * phenotype, for its distribution figure and for its correlation figure. build_profile_card calls
 * the three builders in that order, and each builder returns a div of its parts. Both figure cards
 * read the default figure height from layout_state() at each call.
 */
#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

Json build_profile_card() {
  return row(Json::array({build_profile_control_card(), build_profile_distr_card(), build_profile_corr_card()}),
             "profile-component");
}

Json build_profile_control_card() {
  // The phenotype distribution spinner sits here in the control card, not beside the distribution
  // figure.
  return div(Json::array({heading("Phenotype Profiling Analysis"), line_break(), caption("Select phenotype"),
                          empty_dropdown("profile-phenotype-dropdown", ""), line_break(), line_break(),
                          spinner("phenotype-distribution", "default")}),
             "four columns", "profile-control");
}

Json build_profile_distr_card() {
  const int height = layout_state().default_figure_height;
  return div(Json::array({caption("Distribution"),
                          framed_graph("profile-distr-fig", height)}),
             "four columns", "profile-distr_card");
}

Json build_profile_corr_card() {
  const int height = layout_state().default_figure_height;
  return div(Json::array({caption("Correlation"), spinner("phenotype-correlation", "circle"),
                          framed_graph("profile-corr-fig", height)}),
             "four columns", "profile-corr-card");
}

}  // namespace kalvora::layout
