#include <algorithm>
#include <cmath>
#include <limits>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "chartora/box_stats.h"
#include "chartora/chartora.h"
#include "chartora/figure.h"

namespace kalvora::chartora {

namespace {

// At most this many outlier points in the whole figure, about 200 KB of JSON.
constexpr std::size_t kOutlierBudget = 10000;
// Rows read together: each column's memory is then visited once per block, not once per row.
constexpr std::size_t kRowsPerBlock = 16;

struct SampleBox {
  BoxStats stats;
  std::vector<double> outliers;  // most extreme first
};

struct ValueRange {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
};

ValueRange finite_range(const Table& matrix) {
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, matrix.n_cols()), ValueRange{},
      [&](const tbb::blocked_range<std::size_t>& columns, ValueRange range) {
        for (std::size_t c = columns.begin(); c < columns.end(); ++c) {
          for (std::size_t r = 0; r < matrix.n_rows(); ++r) {
            const double v = matrix.data[c].number(r);
            if (!std::isfinite(v)) continue;
            range.low = std::min(range.low, v);
            range.high = std::max(range.high, v);
          }
        }
        return range;
      },
      [](ValueRange a, const ValueRange& b) {
        return ValueRange{std::min(a.low, b.low), std::max(a.high, b.high)};
      });
}

// Outliers less than a pixel apart draw as one marker: a marker is six pixels across. The plot
// is the figure's height less its top and bottom margins (50 and 20 pixels), and its value
// axis spans at least the matrix's values, so a pixel always covers at least this much of it.
double marker_spacing(const Table& matrix, int height) {
  const ValueRange range = finite_range(matrix);
  const int plot = height - 70;
  if (plot <= 0 || !(range.high > range.low)) return 0;
  return (range.high - range.low) / plot;
}

std::vector<SampleBox> sample_boxes(const Table& matrix, double spacing) {
  std::vector<SampleBox> boxes(matrix.n_rows());
  tbb::enumerable_thread_specific<std::vector<std::vector<double>>> buffers;
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, matrix.n_rows(), kRowsPerBlock),
      [&](const tbb::blocked_range<std::size_t>& rows) {
        auto& values = buffers.local();
        values.resize(std::max(values.size(), rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) values[i].clear();
        for (const Column& column : matrix.data) {
          for (std::size_t r = rows.begin(); r < rows.end(); ++r) {
            values[r - rows.begin()].push_back(column.number(r));
          }
        }
        for (std::size_t r = rows.begin(); r < rows.end(); ++r) {
          std::vector<double>& sample = values[r - rows.begin()];
          SampleBox& box = boxes[r];
          box.stats = box_of(sample);
          box.outliers = drawn_outliers(sample, box.stats, spacing);
        }
      });
  return boxes;
}

// The box trace px.box draws for one colour, with the statistics in place of the values: one
// box per sample that has a value, in row order, and as y the outlier points of each box.
Json precomputed_trace(const Table& matrix, const std::vector<SampleBox>& boxes) {
  std::vector<std::size_t> counts;
  for (const auto& box : boxes) counts.push_back(box.outliers.size());
  const std::size_t cap = outliers_per_box(std::move(counts), kOutlierBudget);

  Json::array_t x, q1, median, q3, lower, upper, points;
  for (std::size_t r = 0; r < boxes.size(); ++r) {
    const SampleBox& box = boxes[r];
    if (box.stats.count == 0) continue;
    x.emplace_back(matrix.index[r]);
    q1.emplace_back(box.stats.q1);
    median.emplace_back(box.stats.median);
    q3.emplace_back(box.stats.q3);
    lower.emplace_back(box.stats.lowerfence);
    upper.emplace_back(box.stats.upperfence);
    const auto kept = box.outliers.begin() + std::min(cap, box.outliers.size());
    points.emplace_back(Json::array_t(box.outliers.begin(), kept));
  }
  // plotly.js takes y for points per box only when the first box's list is not empty, and
  // otherwise draws nothing; a null, which it skips, keeps the list non-empty.
  if (!points.empty() && points.front().empty()) points.front().push_back(nullptr);

  return make_trace("box", Json{{"alignmentgroup", "True"},
                                // Precomputed boxes would show every given point by default.
                                {"boxpoints", "outliers"},
                                {"hovertemplate", "SampleID=%{x}<br>value=%{y}<extra></extra>"},
                                {"legendgroup", ""},
                                {"lowerfence", std::move(lower)},
                                {"marker", {{"color", "#636efa"}}},
                                {"median", std::move(median)},
                                {"name", ""},
                                {"notched", false},
                                {"offsetgroup", ""},
                                {"orientation", "v"},
                                {"q1", std::move(q1)},
                                {"q3", std::move(q3)},
                                {"showlegend", false},
                                {"upperfence", std::move(upper)},
                                {"x", std::move(x)},
                                {"x0", " "},
                                {"xaxis", "x"},
                                {"y", std::move(points)},
                                {"y0", " "},
                                {"yaxis", "y"}});
}

Json express_axis(const char* anchor, const char* title) {
  return Json{{"anchor", anchor}, {"domain", {0.0, 1.0}}, {"title", title_of(title)}};
}

}  // namespace

Json sample_distribution(const Table& matrix, const std::string& title, int height) {
  const auto boxes = sample_boxes(matrix, marker_spacing(matrix, height));
  Json figure = new_figure();
  figure["data"].push_back(precomputed_trace(matrix, boxes));
  update_layout(figure, Json{{"xaxis", express_axis("y", "SampleID")},
                             {"yaxis", express_axis("x", "value")},
                             {"legend", {{"tracegroupgap", 0}}},
                             {"margin", {{"t", 60}}},
                             {"boxmode", "group"}});
  Json x_axis{{"autorange", true}, {"showgrid", false},     {"zeroline", false},
              {"linecolor", "black"}, {"showticklabels", false}, {"ticks", ""},
              {"showline", true},  {"mirror", true}};
  // A sample without any value gets no box, but keeps its place on the axis.
  const bool some_empty = std::any_of(boxes.begin(), boxes.end(),
                                      [](const SampleBox& box) { return box.stats.count == 0; });
  if (some_empty) x_axis["categoryarray"] = matrix.index;
  update_layout(figure, Json{{"margin", {{"l", 20}, {"r", 20}, {"t", 50}, {"b", 20}}},
                             {"xaxis", std::move(x_axis)},
                             {"yaxis", {{"showline", true}, {"mirror", true}, {"linecolor", "black"}}},
                             {"title", title_of(title)},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"},
                             {"height", height}});
  return figure;
}

}  // namespace kalvora::chartora
