/*
 * Builds the feature-clustering section: one row holding a control card and a heatmap card. The
 * control card offers data source, phenotype and cluster-number choices with a refresh button, and
 * takes the "four columns" grid class, a third of the row. The figure card takes "eight columns",
 * two thirds of the row. The heatmap height is read from the shared layout state on each call, so
 * a page built after that state changes uses the new height.
 */
#include "layout/card_parts.h"
#include "layout/layout.h"

namespace kalvora::layout {

namespace dcc = web::dcc;

Json build_clustering_card() {
  return row(Json::array({build_clustering_control_card(), build_clustering_figure_card()}), "clustering-card");
}

Json build_clustering_control_card() {
  // The cluster number starts at 3. initial_value reads this value back from the built page by its
  // id.
  Json cluster_number = dcc::Input({{"id", "clustering-number-input"},
                                    {"type", "number"},
                                    {"placeholder", ""},
                                    {"value", 3},
                                    {"style", {{"marginRight", "10px"}, {"width", "100%"}}}});
  // The two halves put the spinner beside the refresh button rather than below it.
  Json action = row(Json::array({half(Json::array({button("run-feature-clustering-button", "Refresh Clustering")})),
                                 half(Json::array({spinner("feature-clustering", "default")}))}));
  // The source dropdown allows several choices yet starts at the single text "NA".
  return div(Json::array({heading("Feature Clustering Analysis"), caption("Select data source"),
                          empty_dropdown("clustering-source-dropdown", "NA", true), line_break(),
                          caption("Select Phenotype"), empty_dropdown("clustering-phenotype-dropdown", "NA"),
                          line_break(), caption("Select Cluster Number"), std::move(cluster_number), line_break(),
                          line_break(), std::move(action)}),
             "four columns", "clustering-control-card");
}

Json build_clustering_figure_card() {
  // With the default height of 500, the heatmap frame is 400 pixels tall.
  const int height = layout_state().default_figure_height - 100;
  return div(Json::array({caption("Clustering Heatmap"), empty_dropdown("clustering-figure-source", ""),
                          spinner("clustering-figure-1", "circle"), line_break(),
                          framed_graph("clustering-figure-1", height)}),
             "eight columns", "clustering-figure-card");
}

}  // namespace kalvora::layout
