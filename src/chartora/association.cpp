/*
 * Builds plotly figure JSON for association results: a scatter of two series, a correlation
 * scatter over pairs with no NaN, and a ROC curve drawn with the chance diagonal. Each function
 * starts from new_figure(), appends traces built by make_trace(), then merges layout keys with
 * update_layout(). Later update_layout() calls on the same figure can replace keys set by earlier
 * ones. The functions share only these helpers and keep no state between calls.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "chartora/chartora.h"
#include "chartora/figure.h"

namespace kalvora::chartora {

// x, y and hover_text are passed through as they are; their lengths are not checked against each
// other here.
Json scatter_plot(const std::vector<double>& x, const std::vector<double>& y,
                  const std::string& x_name, const std::string& y_name,
                  const std::vector<std::string>& hover_text, int figure_height) {
  Json figure = new_figure();
  // Marker sizes are the y values themselves: the more significant, the larger.
  figure["data"].push_back(make_trace("scatter", Json{{"mode", "markers"},
                                                      {"x", numbers(x)},
                                                      {"y", numbers(y)},
                                                      {"text", texts(hover_text)},
                                                      {"hoverinfo", "text"},
                                                      {"marker", {{"color", "Red"}, {"size", numbers(y)}}}}));
  // Each axis is a copy of the template with the series name added as its title.
  Json x_axis = axis_template();
  x_axis["title"] = title_of(x_name);
  Json y_axis = axis_template();
  y_axis["title"] = title_of(y_name);
  // "event+select" makes a click select points, so the figure can drive other callbacks.
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"xaxis", x_axis},
                             {"yaxis", y_axis},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}},
                             {"height", figure_height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"},
                             {"showlegend", false}});
  return figure;
}

Json corrplot(const std::vector<double>& x, const std::vector<double>& y, int figure_height,
              const std::string& x_name, const std::string& y_name) {
  // Only pairs whose two values are both present are drawn.
  std::vector<double> kept_x;
  std::vector<double> kept_y;
  // A y shorter than x simply has no partner for the trailing x values.
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Only NaN is dropped, so infinities stay. For x={1,NaN,3} and y={2,5,NaN} the kept pairs are
    // just (1,2).
    if (!std::isnan(x[i]) && !std::isnan(y[i])) {
      kept_x.push_back(x[i]);
      kept_y.push_back(y[i]);
    }
  }
  // When no pair survives, the placeholder figure keeps the requested height.
  if (kept_x.empty()) return build_default_fig(figure_height);

  Json figure = new_figure();
  // The one-pixel markers keep dense data readable; the trace is named "Median(CV)" whatever the
  // axes show.
  figure["data"].push_back(make_trace("scatter", Json{{"mode", "markers"},
                                                      {"x", numbers(kept_x)},
                                                      {"y", numbers(kept_y)},
                                                      {"name", "Median(CV)"},
                                                      {"marker", {{"color", "Red"}, {"size", 1}}}}));
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"xaxis", {{"title", title_of(x_name)}}},
                             {"yaxis", {{"title", title_of(y_name)}}},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}},
                             {"height", figure_height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"},
                             {"showlegend", false}});
  return figure;
}

Json roc_plot(const std::vector<double>& fpr, const std::vector<double>& tpr, double auc,
              int figure_height) {
  Json figure = new_figure();
  // The points are drawn in the order given; fpr and tpr are not sorted here.
  figure["data"].push_back(make_trace("scatter", Json{{"x", numbers(fpr)},
                                                      {"y", numbers(tpr)},
                                                      {"name", "ROC"},
                                                      {"marker", {{"color", "firebrick"}, {"size", 5}}}}));
  // The chance diagonal, whatever the data.
  figure["data"].push_back(make_trace(
      "scatter", Json{{"x", {0, 1}},
                      {"y", {0, 1}},
                      {"name", "ROC"},
                      {"line", {{"color", "royalblue"}, {"width", 4}, {"dash", "dash"}}}}));
  // With auc = 0.8765 the title reads "AUC:0.88".
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"xaxis", {{"title", title_of("False positive rate")}}},
                             {"yaxis", {{"title", title_of("True positive rate")}}},
                             {"title", title_of(fmt::format("AUC:{:.2f}", auc))},
                             {"xaxis", axis_template()},
                             {"yaxis", axis_template()}});
  // The top margin of 50, compared with 20 in the other figures, leaves room for the AUC title.
  update_layout(figure, Json{{"xaxis", axis_template()},
                             {"yaxis", axis_template()},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 50}, {"b", 20}}},
                             {"height", figure_height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"},
                             {"showlegend", false}});
  return figure;
}

}  // namespace kalvora::chartora
