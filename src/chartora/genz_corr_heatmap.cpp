/*
 * Builds the enzyme-glycoform correlation figure as four heatmap traces sharing the glycoform x
 * values. These are the main correlation matrix and three one-row class strips, each on its own
 * numbered axis pair. The first update_layout call places the strips through axis domains. The
 * second adds the page styling and a height that grows with the number of enzymes. The colour
 * scales come from colorscales.cpp.
 */
#include "chartora/genz_corr_heatmap.h"
#include "chartora/chartora.h"
#include "chartora/colorscales.h"
#include "chartora/figure.h"

namespace kalvora::chartora {

namespace {

// Only the y axes get tick labels; every x axis spans the full width, so the strip cells line up
// under the main columns.
Json axis(bool tick_labels, double from, double to) {
  return Json{{"showticklabels", tick_labels}, {"domain", {from, to}}};
}

// One class strip under the main heatmap: the glycoforms' 0/1 flags on their own axes.
Json strip(const std::vector<std::string>& glycoforms, const char* name, const std::vector<double>& flags, int axis) {
  // Axis number n names the trace's axes "x<n>" and "y<n>", matching the xaxisN and yaxisN layout
  // keys set in genz_corr_heatmap.
  const std::string n = std::to_string(axis);
  // With zmin -1 and zmax 1, a flag of 0 takes the colour at the scale's middle and a flag of 1
  // its top end.
  return make_trace("heatmap", Json{{"colorscale", colorscale_edge()},
                                    {"showscale", false},
                                    {"x", texts(glycoforms)},
                                    {"xaxis", "x" + n},
                                    {"y", Json::array({name})},
                                    {"yaxis", "y" + n},
                                    {"z", numbers(Matrix{flags})},
                                    {"zmax", 1},
                                    {"zmin", -1}});
}

}  // namespace

Json genz_corr_heatmap(const Matrix& correlations, const std::vector<std::string>& glycoforms,
                       const std::vector<std::string>& enzymes, const GlycanClasses& classes) {
  Json figure = new_figure();
  Json& data = figure["data"];
  // NaN correlations go out as null, which Plotly leaves as empty cells; the fixed -1 to 1 range
  // keeps zero at the centre of the scale whatever the data.
  data.push_back(make_trace("heatmap", Json{{"colorscale", colorscale_rdbu_r()},
                                            {"x", texts(glycoforms)},
                                            {"y", texts(enzymes)},
                                            {"z", numbers(correlations)},
                                            {"zmax", 1},
                                            {"zmin", -1}}));
  // Axes 2 to 4 stack the strips top to bottom as HM, Fuc, Sia, given the domains below: the main
  // plot takes 0.2 to 1, the strips 0.1 to 0.15, 0.05 to 0.1 and 0 to 0.05.
  data.push_back(strip(glycoforms, "HM", classes.high_mannose, 2));
  data.push_back(strip(glycoforms, "Fuc", classes.fucosylated, 3));
  data.push_back(strip(glycoforms, "Sia", classes.sialylated, 4));
  // The strips lie under the main heatmap, top to bottom, with a gap above them.
  update_layout(figure, Json{{"xaxis", axis(false, 0, 1)},  {"yaxis", axis(true, 0.2, 1)},
                             {"xaxis2", axis(false, 0, 1)}, {"yaxis2", axis(true, 0.1, 0.15)},
                             {"xaxis3", axis(false, 0, 1)}, {"yaxis3", axis(true, 0.05, 0.1)},
                             {"xaxis4", axis(false, 0, 1)}, {"yaxis4", axis(true, 0, 0.05)}});
  // Height is 20 pixels per enzyme row, so 30 enzymes give 600. The empty x title merges into the
  // first x axis, which keeps its domain and tick setting.
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"xaxis", {{"title", title_of("")}}},
                             {"margin", {{"l", 20}, {"r", 40}, {"t", 20}, {"b", 20}}},
                             {"height", 20 * static_cast<int>(enzymes.size())},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"},
                             {"showlegend", false}});
  return figure;
}

}  // namespace kalvora::chartora
