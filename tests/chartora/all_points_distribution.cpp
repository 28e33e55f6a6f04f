#include "all_points_distribution.h"

#include <cmath>

#include <tbb/parallel_for.h>

#include "chartora/figure.h"

namespace kalvora::chartora::testing {

Json all_points_distribution(const Table& matrix, const std::string& title, int height) {
  // The long form of the matrix: feature by feature, every sample in row order.
  const std::size_t rows = matrix.n_rows();
  // Both arrays are sized up front so that each parallel task writes only its own slice and no
  // task resizes them. Column c fills c*rows up to c*rows+rows-1; with 3 rows, column 2 writes
  // elements 6 to 8.
  Json::array_t x(rows * matrix.n_cols()), y(rows * matrix.n_cols());
  tbb::parallel_for(std::size_t{0}, matrix.n_cols(), [&](std::size_t c) {
    const Column& column = matrix.data[c];
    for (std::size_t r = 0; r < rows; ++r) {
      x[c * rows + r] = matrix.index[r];
      const double v = column.number(r);
      // A NaN or infinite value leaves its default-constructed element in place, so y holds null
      // there while x still names the sample.
      if (std::isfinite(v)) y[c * rows + r] = v;
    }
  });
  Json trace = Json::object();
  trace["alignmentgroup"] = "True";
  trace["hovertemplate"] = "SampleID=%{x}<br>value=%{y}<extra></extra>";
  trace["legendgroup"] = "";
  trace["marker"] = {{"color", "#636efa"}};
  trace["name"] = "";
  trace["notched"] = false;
  trace["offsetgroup"] = "";
  trace["orientation"] = "v";
  trace["showlegend"] = false;
  trace["x"] = std::move(x);
  trace["x0"] = " ";
  trace["xaxis"] = "x";
  trace["y"] = std::move(y);
  trace["y0"] = " ";
  trace["yaxis"] = "y";
  trace["type"] = "box";

  // The two update_layout calls run in this order, and both set margin, xaxis and yaxis, so
  // swapping them changes which of these values are applied last.
  Json figure = new_figure();
  figure["data"].push_back(std::move(trace));
  const Json express_x{{"anchor", "y"}, {"domain", {0.0, 1.0}}, {"title", {{"text", "SampleID"}}}};
  const Json express_y{{"anchor", "x"}, {"domain", {0.0, 1.0}}, {"title", {{"text", "value"}}}};
  update_layout(figure, Json{{"xaxis", express_x},
                             {"yaxis", express_y},
                             {"legend", {{"tracegroupgap", 0}}},
                             {"margin", {{"t", 60}}},
                             {"boxmode", "group"}});
  Json layout = Json::object();
  layout["margin"] = {{"l", 20}, {"r", 20}, {"t", 50}, {"b", 20}};
  layout["xaxis"] = {{"autorange", true}, {"showgrid", false},  {"zeroline", false},
                     {"linecolor", "black"}, {"showticklabels", false}, {"ticks", ""},
                     {"showline", true},  {"mirror", true}};
  layout["yaxis"] = {{"showline", true}, {"mirror", true}, {"linecolor", "black"}};
  layout["title"] = {{"text", title}};
  layout["paper_bgcolor"] = "White";
  layout["plot_bgcolor"] = "White";
  layout["height"] = height;
  update_layout(figure, layout);
  return figure;
}

}  // namespace kalvora::chartora::testing
