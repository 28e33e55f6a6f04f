/*
 * Builds the PCA score scatter as JSON. Each group becomes one marker trace in the given order,
 * coloured from the template's colour sequence by group index. The axes come from the shared axis
 * template with the given titles, and the legend carries the given title.
 */
#include "chartora/figure.h"
#include "chartora/pca_figures.h"

namespace kalvora::chartora {

namespace {

// The template's colour sequence, as plotly.py's express assigns it to groups.
Json group_trace(const ScoreGroup& group, const Json& color) {
  // The hover labels the values PC1 and PC2 whatever the axis titles say, and shows the sample
  // name in bold. With no <extra> tag, Plotly adds the trace name, which is the group.
  return make_trace("scatter", Json{{"hovertemplate", "<b>%{hovertext}</b><br>PC1=%{x}<br>PC2=%{y}"},
                                    {"hovertext", texts(group.samples)},
                                    {"legendgroup", group.name},
                                    {"marker", {{"color", color}, {"size", 9}, {"symbol", "circle"}}},
                                    {"mode", "markers"},
                                    {"name", group.name},
                                    {"showlegend", true},
                                    {"x", numbers(group.x)},
                                    {"xaxis", "x"},
                                    {"y", numbers(group.y)},
                                    {"yaxis", "y"}});
}

}  // namespace

Json pca_scores_plot(const std::vector<ScoreGroup>& groups, const std::string& legend_title,
                     const std::string& x_title, const std::string& y_title, int height) {
  Json figure = new_figure();
  const Json& colors = colorway();
  for (std::size_t g = 0; g < groups.size(); ++g)
    figure["data"].push_back(group_trace(groups[g], colors.at(g % colors.size())));
  Json x_axis = axis_template(), y_axis = axis_template();
  x_axis["title"] = title_of(x_title);
  y_axis["title"] = title_of(y_title);
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"xaxis", x_axis},
                             {"yaxis", y_axis},
                             {"legend", {{"title", title_of(legend_title)}, {"tracegroupgap", 0}}},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}},
                             {"height", height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"}});
  return figure;
}

}  // namespace kalvora::chartora
