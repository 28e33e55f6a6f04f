/*
 * Builds a three-heatmap figure. The main heatmap shows the expression values on a balance
 * colourscale fixed to [-2, 2]. A sample strip sits above it on axes x2/y2, and a feature strip to
 * its left on x3/y3, each with per-cell hover text. Axis domains split the paper so that the
 * strips line up with the main grid. The layout is applied in passes, and the title-and-notes
 * block, when present, sets the top margin last.
 */
#include "chartora/chartora.h"
#include "chartora/colorscales.h"
#include "chartora/figure.h"

namespace kalvora::chartora {

namespace {

// Builds one JSON array per row, giving a text grid in the same row-major shape as the strip's z.
Json text_rows(const TextMatrix& rows) {
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(texts(row));
  return out;
}

// The domain is a fraction of the paper, and tick labels are hidden.
Json hidden_ticks(double from, double to) {
  return Json{{"domain", {from, to}}, {"showticklabels", false}};
}

}  // namespace

Json heatmap_plot(const Matrix& expr_data, const std::vector<std::string>& samples,
                  const std::vector<std::string>& features, const Matrix& sample_labels,
                  const Matrix& feature_labels, const TextMatrix& sample_text,
                  const TextMatrix& feature_text, const std::string& title,
                  const std::vector<std::string>& notes) {
  Json figure = new_figure();
  Json& data = figure["data"];
  // Fixed zmin and zmax give values beyond ±2 the end colours. The values are rounded to
  // colour_digits first.
  data.push_back(make_trace("heatmap", Json{{"colorscale", colorscale_balance()},
                                            {"x", texts(samples)},
                                            {"y", texts(features)},
                                            {"z", rounded_numbers(expr_data, colour_digits)},
                                            {"zmax", 2},
                                            {"zmin", -2}}));
  // This strip shares the main heatmap's sample order on x and gives no y values.
  data.push_back(make_trace("heatmap", Json{{"hoverinfo", "text"},
                                            {"showscale", false},
                                            {"text", text_rows(sample_text)},
                                            {"x", texts(samples)},
                                            {"xaxis", "x2"},
                                            {"yaxis", "y2"},
                                            {"z", numbers(sample_labels)}}));
  // This strip shares the feature order on y and gives no x values.
  data.push_back(make_trace("heatmap", Json{{"hoverinfo", "text"},
                                            {"showscale", false},
                                            {"text", text_rows(feature_text)},
                                            {"xaxis", "x3"},
                                            {"y", texts(features)},
                                            {"yaxis", "y3"},
                                            {"z", numbers(feature_labels)}}));
  // The strips share the main heatmap's extent and order, so cells line up unlinked.
  update_layout(figure, Json{{"xaxis", hidden_ticks(0.1, 1)},
                             {"yaxis", hidden_ticks(0, 0.9)},
                             {"xaxis2", hidden_ticks(0.1, 1)},
                             {"yaxis2", hidden_ticks(0.9, 1)},
                             {"xaxis3", hidden_ticks(0, 0.1)},
                             {"yaxis3", hidden_ticks(0, 0.9)}});
  // The top margin of 20 here holds only when there is neither a title nor notes, since the block
  // below replaces it.
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"xaxis", {{"title", title_of("Samples")}}},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}},
                             {"height", defaults::default_figure_height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"},
                             {"showlegend", false}});
  // Either a title or notes alone is enough to add the title block.
  if (!title.empty() || !notes.empty()) {
    // The top margin the other titled figures have, and more for the notes' lines; 20 pixels
    // would clip the title. The heatmap spans two thirds of the page.
    NotedTitle noted = title_with_notes(title, notes, 110);
    update_layout(figure, Json{{"title", std::move(noted.title)}, {"margin", {{"t", noted.top_margin}}}});
  }
  return figure;
}

}  // namespace kalvora::chartora
