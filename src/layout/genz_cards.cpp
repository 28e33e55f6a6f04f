#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

Json build_genz_card() {
  return row(Json::array({div(Json::array({build_genz_control_card()}), "four columns"),
                          div(Json::array({build_genz_figure_card()}), "eight columns")}),
             "genz-card");
}

Json build_genz_control_card() {
  // The groups dropdown shares the phenotype caption; "NA" is not among the (empty) options.
  return div(Json::array({heading("Glycosylation Enzymes Analysis"), caption("Select data source"),
                          empty_dropdown("genz-source-dropdown", "NA"), line_break(),
                          caption("Select samples by phenotype"), empty_dropdown("genz-phenotype-dropdown", "NA"),
                          line_break(), empty_dropdown("genz-phenotype-groups-dropdown", "NA", true), line_break()}));
}

Json build_genz_figure_card() {
  const int height = layout_state().default_figure_height;
  // The pathway graph takes the left half; the right half stays empty.
  Json pathways = row(Json::array(
      {half(Json::array({spinner("genz-pathways", "circle"), framed_graph("genz-pathways-figure", height)})),
       div(Json(nullptr), "six columns")}));
  Json corr_cluster = row(
      Json::array({spinner("genz-corr-cluster", "circle"), framed_graph("genz-corr-cluster-figure", height)}));
  return row(Json::array({std::move(pathways), line_break(), std::move(corr_cluster)}));
}

}  // namespace kalvora::layout
