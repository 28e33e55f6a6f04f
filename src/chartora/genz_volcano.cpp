/*
 * Builds a Plotly-style volcano figure as JSON. It first adds three dashed grey guides: vertical
 * lines at ±log2(1.5) and a horizontal line at -log10(0.01). It then adds one marker trace for
 * each stage, in the fixed order of `stages`. Each trace's legend name carries its row count. The
 * guide lengths come from the largest y and the largest absolute x over all rows, each widened by
 * 5%. An empty table short-cuts to the default figure.
 */
#include <cmath>

#include "chartora/chartora.h"
#include "chartora/figure.h"

namespace kalvora::chartora {

namespace {

// The stage name is matched against the text of the Stage column, and the colour paints its
// markers. The order of `stages` sets the trace order.
struct Stage {
  const char* name;
  const char* color;
};
constexpr Stage stages[] = {{"Precursor", "blue"}, {"Trimming", "green"}, {"Capping", "orange"}};

// Draws a two-point line from (x0, y0) to (x1, y1), kept out of the legend.
Json dashed_guide(double x0, double x1, double y0, double y1) {
  return make_trace("scatter", Json{{"x", {number(x0), number(x1)}},
                                    {"y", {number(y0), number(y1)}},
                                    {"line", {{"color", "grey"}, {"width", 1}, {"dash", "dash"}}},
                                    {"showlegend", false}});
}

// Works on its own copy, so the caller's vector is left unchanged.
std::vector<double> absolute(std::vector<double> values) {
  for (double& v : values) v = std::abs(v);
  return values;
}

}  // namespace

Json genz_volcano(const Table& df, const std::string& x, const std::string& y,
                  const std::string& title, int figure_height) {
  const Column& stage_column = df.column("Stage");
  const Column& x_column = df.column(x);
  const Column& y_column = df.column(y);
  if (df.n_rows() == 0) return build_default_fig(figure_height);

  // Every row counts for the extents, drawn or not; a missing value does not erase the guides.
  const double y_extent = nan_max(y_column.numbers()) * 1.05;
  // Example: x values -3 and 2 give absolute values 3 and 2, so x_extent is 3.15. The horizontal
  // guide then runs from -3.15 to 3.15.
  const double x_extent = nan_max(absolute(x_column.numbers())) * 1.05;
  // log2(1.5) is about 0.585, and -log10(0.01) is 2.
  const double fc_guide = std::log2(1.5);
  const double fdr_guide = -std::log10(0.01);

  Json figure = new_figure();
  Json& data = figure["data"];
  data.push_back(dashed_guide(fc_guide, fc_guide, 0, y_extent));
  data.push_back(dashed_guide(-fc_guide, -fc_guide, 0, y_extent));
  data.push_back(dashed_guide(-x_extent, x_extent, fdr_guide, fdr_guide));
  // A row whose Stage text is none of the three names lands in no trace. It still counts for the
  // extents above.
  for (const auto& stage : stages) {
    const auto rows = rows_with_text(stage_column, stage.name);
    // The legend name shows the count of matched rows, e.g. "Capping:4".
    data.push_back(make_trace(
        "scatter", Json{{"mode", "markers"},
                        {"x", numbers(column_numbers(x_column, rows))},
                        {"y", numbers(column_numbers(y_column, rows))},
                        {"text", texts(labels_at(df, rows))},
                        {"hoverinfo", "text"},
                        {"opacity", 0.7},
                        {"marker", {{"color", stage.color}, {"size", 10}}},
                        {"name", std::string(stage.name) + ":" + std::to_string(rows.size())}}));
  }

  // Both axes start from the same template with mirroring on, and differ only in their titles.
  Json axis = axis_template();
  axis["mirror"] = true;
  Json x_axis = axis;
  x_axis["title"] = title_of("Log2FC(median)");
  Json y_axis = axis;
  y_axis["title"] = title_of("-Log10(FDR)");
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"title", title_of(title)},
                             {"xaxis", x_axis},
                             {"yaxis", y_axis},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 50}, {"b", 20}}},
                             {"height", figure_height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"}});
  return figure;
}

}  // namespace kalvora::chartora
