/*
 * Builds the PCA variance figure as two panels. The left axes (x/y, domain 0–0.45) show the
 * explained-variance ratio as bars and the cumulative ratio as a line. The right axes (x2/y2,
 * domain 0.55–1) show feature contributions as horizontal bars. Features and contributions are
 * both reversed so that the first feature is drawn on top. The y2 ticks show shortened names while
 * bars stay keyed by full names. Annotations centred over each domain serve as panel titles.
 */
#include "chartora/figure.h"
#include "chartora/pca_figures.h"

namespace kalvora::chartora {

namespace {

// The limit counts bytes, not characters.
constexpr std::size_t kLabelBytes = 18;

// Feature names (glycoforms above all) run long: the axis shows their start, the hover the whole.
std::string short_label(const std::string& name) {
  if (name.size() <= kLabelBytes) return name;
  std::size_t cut = kLabelBytes - 1;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // a whole UTF-8 character
  return name.substr(0, cut) + "\u2026";
}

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
Json contribution_bars(const std::vector<std::string>& features, const VariancePanels& panels) {
  // Reversed to match the reversed feature list the caller passes. The two must be reversed
  // together, or bars would pair with the wrong names.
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

// x is a paper fraction. y = 1 with bottom anchoring places the title just above the plot area.
Json panel_title(const char* text, double x) {
  return Json{{"font", {{"size", 13}}}, {"showarrow", false}, {"text", text},  {"x", x},
              {"xanchor", "center"},    {"xref", "paper"},     {"y", 1.0},     {"yanchor", "bottom"},
              {"yref", "paper"}};
}

}  // namespace

Json pca_variance_plot(const VariancePanels& panels, int height) {
  // Reversing the features puts the largest contribution last, which draws it at the top.
  const std::vector<std::string> features(panels.features.rbegin(), panels.features.rend());
  std::vector<std::string> labels;
  for (const std::string& feature : features) labels.push_back(short_label(feature));

  Json figure = new_figure();
  figure["data"].push_back(ratio_bars(panels));
  figure["data"].push_back(cumulative_line(panels));
  figure["data"].push_back(contribution_bars(features, panels));
  Json left_x = axis_template(), left_y = axis_template(), right_x = axis_template(), right_y = axis_template();
  // Each x axis is anchored to its own y axis so that the two panels stay separate.
  left_x.update(Json{{"anchor", "y"}, {"domain", {0.0, 0.45}}, {"title", title_of("Component")}});
  // The fixed range up to 1.05 leaves room for a cumulative ratio that reaches 1, and the ticks
  // read as percentages.
  left_y.update(Json{{"anchor", "x"}, {"range", {0.0, 1.05}}, {"tickformat", ".0%"}});
  right_x.update(Json{{"anchor", "y2"}, {"domain", {0.55, 1.0}}, {"title", title_of("Contribution (%)")}});
  // The names go on the outer side, where the margin grows to hold them.
  right_y.update(Json{{"anchor", "x2"}, {"automargin", true}, {"side", "right"}, {"tickmode", "array"},
                      {"tickvals", texts(features)}, {"ticktext", texts(labels)}});
  // 0.225 and 0.775 are the midpoints of the domains 0–0.45 and 0.55–1.
  update_layout(figure, Json{{"annotations", {panel_title("Variance ratio", 0.225),
                                              panel_title("Top features", 0.775)}},
                             {"xaxis", left_x},
                             {"yaxis", left_y},
                             {"xaxis2", right_x},
                             {"yaxis2", right_y},
                             {"showlegend", false},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 30}, {"b", 20}}},
                             {"height", height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"}});
  return figure;
}

}  // namespace kalvora::chartora
