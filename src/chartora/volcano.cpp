#include <algorithm>
#include <cmath>

#include "chartora/chartora.h"
#include "chartora/distinct_points.h"
#include "chartora/figure.h"
#include "table/pytext.h"

namespace kalvora::chartora {

namespace {

Json guide_line(double x0, double x1, double y0, double y1) {
  return make_trace("scatter", Json{{"x", {number(x0), number(x1)}},
                                    {"y", {number(y0), number(y1)}},
                                    {"opacity", 0.5},
                                    {"mode", "lines"},
                                    {"line", {{"color", "grey"}, {"dash", "dot"}}},
                                    {"showlegend", false}});
}

struct Points {
  const Table& df;
  const Column& x;
  const Column& y;
  // A pixel of the plot in the data's units: the axes' extent over the plot's size.
  double pixel_width;
  double pixel_height;

  // Properties only: the caller adds the legend keyword, then makes the trace. Of points that
  // would land on one pixel only one is sent, so the figure stays light on any number of
  // features; the legend counts them all.
  Json props(const std::vector<std::size_t>& rows, double opacity, const std::string& color,
             const std::string& name) const {
    std::vector<std::size_t> drawn;
    for (std::size_t i : distinct_points_in_cells(column_numbers(x, rows), column_numbers(y, rows), pixel_width,
                                                  pixel_height))
      drawn.push_back(rows[i]);
    return Json{{"mode", "markers"},
                                      {"x", rounded_numbers(column_numbers(x, drawn), position_digits)},
                                      {"y", rounded_numbers(column_numbers(y, drawn), position_digits)},
                                      {"text", texts(labels_at(df, drawn))},
                                      {"hoverinfo", "text"},
                                      {"opacity", opacity},
                                      {"marker", {{"color", color}, {"size", 2}}},
                                      {"name", name}};
  }
};

std::vector<std::size_t> missing_rows(const Column& column) {
  std::vector<std::size_t> out;
  for (std::size_t row = 0; row < column.size(); ++row) {
    if (column.missing(row)) out.push_back(row);
  }
  return out;
}

std::string count(std::size_t n) { return std::to_string(n); }

// The smallest and largest finite value; (0, 0) when there is none.
std::pair<double, double> finite_extent(const std::vector<double>& values) {
  std::pair<double, double> out{0, 0};
  bool any = false;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    out = any ? std::pair{std::min(out.first, v), std::max(out.second, v)} : std::pair{v, v};
    any = true;
  }
  return out;
}

}  // namespace

Json volcano(const Table& df, const std::string& x, const std::string& y, int figure_height,
             const std::string& title, PyNumber fdr, PyNumber fc, std::optional<double> width) {
  const Column& significance = df.column("Significance");
  const Column& x_column = df.column(x);
  const Column& y_column = df.column(y);

  const double y_cutoff = -1 * std::log10(fdr.value);
  const double x_cutoff = std::log2(fc.value);

  const auto up = rows_with_text(significance, "U");
  const auto sig_up = rows_with_text(significance, "S-U");
  const auto down = rows_with_text(significance, "D");
  const auto sig_down = rows_with_text(significance, "S-D");
  const auto unclassified = missing_rows(significance);

  // Rows of any other class are not drawn but still widen the guides.
  const auto x_values = x_column.numbers();
  double x_max = nan_max(x_values);
  double x_min = nan_min(x_values);
  const double y_max = nan_max(y_column.numbers());
  if (x_max > 0 && x_min < 0) {
    const double x_abs = std::max(std::abs(x_max), std::abs(x_min));
    x_min = -1 * x_abs;
    x_max = x_abs;
  }

  Json figure = new_figure();
  Json& data = figure["data"];
  data.push_back(guide_line(x_min, x_max, y_cutoff, y_cutoff));
  data.push_back(guide_line(-1 * x_cutoff, -1 * x_cutoff, 0, y_max));
  data.push_back(guide_line(x_cutoff, x_cutoff, 0, y_max));

  // The axes span at least the guides: [x_min, x_max] across and [0, y_max] up. The plot is
  // the figure less its top and bottom margins (50 and 20 pixels) high, and about as wide in
  // its card.
  const double pixels = std::max(figure_height - 70, 100);
  const auto [y_low, y_high] = finite_extent(y_column.numbers());
  const auto [x_low, x_high] = finite_extent(x_values);
  const double x_span = x_low < 0 && x_high > 0 ? 2 * std::max(-x_low, x_high) : x_high - x_low;
  const Points points{df, x_column, y_column, x_span / pixels, (y_high - std::min(0.0, y_low)) / pixels};
  Json nosig = points.props(unclassified, 0.5, "grey", "NoSig:" + count(unclassified.size()));
  nosig["showlegend"] = false;
  Json up_trace = points.props(up, 0.5, "red",
                               "Up(FDR<" + fdr.text + "):" + count(up.size() + sig_up.size()));
  up_trace["legendgroup"] = "group_up";
  Json down_trace = points.props(
      down, 0.5, "blue", "Down(FDR<" + fdr.text + "):" + count(down.size() + sig_down.size()));
  down_trace["legendgroup"] = "group_down";
  Json sig_up_trace =
      points.props(sig_up, 1, "red", "SigUp(" + fc.text + "X):" + count(sig_up.size()));
  sig_up_trace["legendgroup"] = "group_up";
  Json sig_down_trace =
      points.props(sig_down, 1, "blue", "SigDown(" + fc.text + "X):" + count(sig_down.size()));
  sig_down_trace["legendgroup"] = "group_down";
  for (Json* trace : {&nosig, &up_trace, &down_trace, &sig_up_trace, &sig_down_trace}) {
    data.push_back(make_trace("scatter", std::move(*trace)));
  }

  Json layout{{"clickmode", "event+select"},
              {"title",
               {{"text", title}, {"y", 1}, {"x", 0.5}, {"xanchor", "center"}, {"yanchor", "top"}}},
              {"xaxis", axis_template()},
              {"yaxis", axis_template()},
              {"margin", {{"l", 20}, {"r", 20}, {"t", 50}, {"b", 20}}},
              {"height", figure_height},
              {"paper_bgcolor", "White"},
              {"plot_bgcolor", "White"},
              {"legend",
               {{"orientation", "h"},
                {"yanchor", "bottom"},
                {"y", 1.02},
                {"xanchor", "center"},
                {"x", 0.5}}}};
  layout["xaxis"]["title"] = title_of(x);
  layout["yaxis"]["title"] = title_of(y);
  if (width) layout["width"] = *width;
  update_layout(figure, layout);
  return figure;
}

}  // namespace kalvora::chartora
