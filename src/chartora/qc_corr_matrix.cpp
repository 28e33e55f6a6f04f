#include <fmt/format.h>

#include "chartora/chartora.h"
#include "chartora/distinct_points.h"
#include "chartora/figure.h"
#include "chartora/subplot_grid.h"
#include "stats/pearson.h"

namespace kalvora::chartora {

namespace {

// Every value of one row of the matrix, missing kept as NaN.
std::vector<double> sample_row(const Table& df, std::size_t row) {
  std::vector<double> out;
  out.reserve(df.n_cols());
  for (const auto& column : df.data) out.push_back(column.number(row));
  return out;
}

// First row of each selected sample the matrix has, in the order selected.
std::vector<std::pair<std::string, std::size_t>> present_samples(
    const Table& df, const std::vector<std::string>& samples) {
  std::vector<std::pair<std::string, std::size_t>> out;
  for (const auto& sample : samples) {
    if (auto row = df.find_row(sample)) out.emplace_back(sample, *row);
  }
  return out;
}

// The grid fills a card 400 pixels high and about 440 wide. Past five samples its cells are too
// small for their text: the sample names run into the "Percentage" titles of the next row and
// the "Corr:" notes into their frames. Five cells a side also keep plotly.js's drawing of the
// grid to a fraction of a second, where a hundred cells held the page for seconds.
constexpr std::size_t kMostSamples = 5;

// Text for cells about fifty pixels high, a row of five: the sample names and the notes at
// 10 px, "Percentage" and the tick labels at 9 px so that the title fits within its row's
// height, below the name over it. Each axis title stands right against its tick labels: the gap
// between two rows holds little more than a row of labels and a name.
constexpr int kNameSize = 10;
constexpr int kLabelSize = 9;

// The template gives every axis `automargin`, and plotly.js lays the whole figure out again
// whenever an axis pushes a margin out: most of the seconds a large grid took. The grid's axes
// have it off, so its margins hold on their own what lies outside the cells: on the left the
// first cell's "Percentage" and tick labels, at the bottom the last sample's name and tick
// labels, at the top the title when the grid is cut.
constexpr int kLabelledMargin = 30;
constexpr int kPlainMargin = 20;
constexpr int kTitledTop = 35;

// The range every cell shares: the whole matrix's extremes, widened by five hundredths on
// each side. A feature without any value is passed over rather than blanking the range.
struct ValueRange {
  double min;
  double max;
  double step;
};

ValueRange common_range(const Table& df) {
  std::vector<double> minima;
  std::vector<double> maxima;
  for (const auto& column : df.data) {
    const auto values = column.numbers();
    minima.push_back(nan_min(values));
    maxima.push_back(nan_max(values));
  }
  const double low = nan_min(minima);
  const double high = nan_max(maxima);
  const double step = (high - low) / 100;
  return {low - step * 5, high + step * 5, step};
}

Json framed_axis(const ValueRange* range) {
  Json axis = Json::object();
  if (range) axis["range"] = {number(range->min), number(range->max)};
  axis["linecolor"] = "black";
  axis["showline"] = true;
  axis["mirror"] = true;
  axis["tickfont"] = {{"size", kLabelSize}};
  return axis;
}

Json axis_title(const std::string& text, int size) {
  Json title = title_of(text);
  title["font"] = {{"size", size}};
  title["standoff"] = 0;
  return title;
}

// Every axis of the n x n grid, the empty cells' too, with `automargin` off.
Json fixed_axes(int n) {
  Json axes = Json::object();
  for (int cell = 1; cell <= n * n; ++cell) {
    axes[x_axis_key(cell)] = {{"automargin", false}};
    axes[y_axis_key(cell)] = {{"automargin", false}};
  }
  return axes;
}

// How much of the common range one pixel of a cell covers: a row of cells takes its `domain`
// of the plot's height. The cells are about as wide as they are high, so one point per such
// square is one point per pixel.
double pixel_of_cell(const ValueRange& range, int plot_height, const Json& domain) {
  const double cell_height = plot_height * (domain[1].get<double>() - domain[0].get<double>());
  return (range.max - range.min) / cell_height;
}

}  // namespace

Json qc_corr_matrix_plot(const Table& data_df, const std::vector<std::string>& samples) {
  if (samples.empty()) return nullptr;
  auto chosen = present_samples(data_df, samples);
  if (chosen.empty()) return build_default_fig(defaults::default_figure_height - 100);
  const std::size_t selected = chosen.size();
  if (selected > kMostSamples) chosen.resize(kMostSamples);

  const int n = static_cast<int>(chosen.size());
  const ValueRange range = common_range(data_df);
  std::vector<std::vector<double>> rows;
  for (const auto& [sample, row] : chosen) rows.push_back(sample_row(data_df, row));

  const bool titled = selected > kMostSamples;
  const int height = defaults::default_figure_height - 100;
  const int top = titled ? kTitledTop : kPlainMargin;

  Json figure = new_figure();
  update_layout(figure, subplot_axes(n));
  update_layout(figure, fixed_axes(n));
  Json& data = figure["data"];
  Json& layout = figure["layout"];
  const double pixel = pixel_of_cell(range, height - top - kLabelledMargin, layout.at("yaxis").at("domain"));

  for (int i = 0; i < n; ++i) {
    const int cell = cell_number(n, i + 1, i + 1);
    Json trace = make_trace("histogram",
                            Json{{"histnorm", "percent"},
                                 {"marker", {{"color", "#636EFA"},
                                             {"line", {{"color", "white"}, {"width", 1}}}}},
                                 {"nbinsx", 10},
                                 {"x", rounded_numbers(rows[i], position_digits)}});
    trace["xaxis"] = x_ref(cell);
    trace["yaxis"] = y_ref(cell);
    data.push_back(std::move(trace));
    Json x_axis = framed_axis(&range);
    x_axis["title"] = axis_title(chosen[i].first, kNameSize);
    Json y_axis = framed_axis(nullptr);
    y_axis["title"] = axis_title("Percentage", kLabelSize);
    update_layout(figure, Json{{x_axis_key(cell), x_axis}, {y_axis_key(cell), y_axis}});
  }

  Json annotations = Json::array();
  for (int i = 0; i < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      const int cell = cell_number(n, i + 1, j + 1);
      // Over the features both samples have; a sample without spread there reads "nan", as
      // scipy's pearsonr leaves it undefined.
      const double corr = stats::pearson(rows[i], rows[j]);
      // Markers of one pixel: one point per pixel draws the same picture. Small matrices too:
      // each point drawn is an element of the page.
      std::vector<double> xs, ys;
      for (std::size_t k : distinct_points_in_cells(rows[i], rows[j], pixel, pixel, 0)) {
        xs.push_back(rows[i][k]);
        ys.push_back(rows[j][k]);
      }
      Json trace = make_trace("scatter", Json{{"marker", {{"color", "#636EFA"}, {"size", 1}}},
                                              {"mode", "markers"},
                                              {"x", rounded_numbers(xs, position_digits)},
                                              {"y", rounded_numbers(ys, position_digits)}});
      trace["xaxis"] = x_ref(cell);
      trace["yaxis"] = y_ref(cell);
      data.push_back(std::move(trace));
      annotations.push_back(Json{{"font", {{"size", kNameSize}}},
                                 {"showarrow", false},
                                 {"text", fmt::format("Corr:{:.2f}", corr)},
                                 {"x", number((range.min + range.max) / 2)},
                                 {"xref", x_ref(cell)},
                                 {"y", number(range.max - range.step * 10)},
                                 {"yref", y_ref(cell)}});
      update_layout(figure, Json{{x_axis_key(cell), framed_axis(&range)},
                                 {y_axis_key(cell), framed_axis(&range)}});
    }
  }
  if (!annotations.empty()) layout["annotations"] = std::move(annotations);

  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"margin", {{"l", kLabelledMargin}, {"r", kPlainMargin}, {"t", top},
                                         {"b", kLabelledMargin}}},
                             {"height", height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"},
                             {"showlegend", false}});
  if (titled) {
    const std::string text = fmt::format("The first {} of {} chosen samples, in the list's order",
                                         kMostSamples, selected);
    // The template's 17 px cut the sentence off in the card; at the labels' 12 px it fits.
    Json title = title_of(text);
    title["font"] = {{"size", 12}};
    update_layout(figure, Json{{"title", std::move(title)}});
  }
  return figure;
}

}  // namespace kalvora::chartora
