#include "chartora/figure.h"
#include "chartora/pca_figures.h"

namespace kalvora::chartora {

namespace {

const Json& colorway() { return plotly_template().at("layout").at("colorway"); }

Json ratio_bars(const VariancePanels& panels) {
  return make_trace("bar", Json{{"hovertemplate", "%{x}: %{y:.2%}<extra></extra>"},
                                {"marker", {{"color", colorway().at(0)}}},
                                {"name", "Explained variance ratio"},
                                {"x", texts(panels.components)},
                                {"xaxis", "x"},
                                {"y", numbers(panels.ratio)},
                                {"yaxis", "y"}});
}

Json cumulative_line(const VariancePanels& panels) {
  return make_trace("scatter", Json{{"hovertemplate", "%{x}: %{y:.2%} cumulated<extra></extra>"},
                                    {"line", {{"color", colorway().at(1)}}},
                                    {"mode", "lines+markers"},
                                    {"name", "Cumulative ratio"},
                                    {"x", texts(panels.components)},
                                    {"xaxis", "x"},
                                    {"y", numbers(panels.cumulative)},
                                    {"yaxis", "y"}});
}

// Plotly stacks horizontal bars from the bottom up, so the largest goes last to sit on top.
Json contribution_bars(const VariancePanels& panels) {
  std::vector<std::string> features(panels.features.rbegin(), panels.features.rend());
  std::vector<double> values(panels.contribution.rbegin(), panels.contribution.rend());
  return make_trace("bar", Json{{"hovertemplate", "%{y}: %{x:.3f}%<extra></extra>"},
                                {"marker", {{"color", colorway().at(2)}}},
                                {"name", "Scaled contribution (%)"},
                                {"orientation", "h"},
                                {"x", numbers(values)},
                                {"xaxis", "x2"},
                                {"y", texts(features)},
                                {"yaxis", "y2"}});
}

}  // namespace

Json pca_variance_plot(const VariancePanels& panels, int height) {
  Json figure = new_figure();
  figure["data"].push_back(ratio_bars(panels));
  figure["data"].push_back(cumulative_line(panels));
  figure["data"].push_back(contribution_bars(panels));
  Json left_x = axis_template(), left_y = axis_template(), right_x = axis_template(), right_y = axis_template();
  left_x.update(Json{{"anchor", "y"}, {"domain", {0.0, 0.42}}, {"title", title_of("Component")}});
  left_y.update(Json{{"anchor", "x"}, {"range", {0.0, 1.05}}, {"tickformat", ".0%"},
                     {"title", title_of("Explained variance ratio")}});
  right_x.update(Json{{"anchor", "y2"}, {"domain", {0.58, 1.0}}, {"title", title_of("Scaled contribution (%)")}});
  // Feature names may be long: they go on the outer side, where the margin grows to hold them.
  right_y.update(Json{{"anchor", "x2"}, {"automargin", true}, {"side", "right"}});
  update_layout(figure, Json{{"xaxis", left_x},
                             {"yaxis", left_y},
                             {"xaxis2", right_x},
                             {"yaxis2", right_y},
                             {"legend", {{"orientation", "h"}, {"x", 0}, {"xanchor", "left"}, {"y", 1.02},
                                         {"yanchor", "bottom"}}},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 40}, {"b", 20}}},
                             {"height", height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"}});
  return figure;
}

}  // namespace kalvora::chartora
