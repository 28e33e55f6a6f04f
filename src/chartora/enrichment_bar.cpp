/*
 * Turns an enrichment result into a horizontal bar figure of its ten smallest adjusted p-values,
 * writing the trace and layout that plotly.py's px.bar would. Rows are ranked twice with ordered.
 * The first pass, largest -log10 value first, picks the ten strongest. The second, smallest first,
 * lists them from the bottom of the y axis up, since Plotly draws the first category lowest.
 * Layout then comes from update_layout calls whose later values override or merge into earlier
 * ones.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "chartora/chartora.h"
#include "chartora/figure.h"

namespace kalvora::chartora {

namespace {

constexpr std::size_t shown_terms = 10;
constexpr const char* value_column = "-Log10(Adj.P)";

// Row order by value, largest first or smallest first, rows without a value last either way.
std::vector<std::size_t> ordered(const std::vector<double>& values, std::vector<std::size_t> rows, bool largest_first) {
  std::stable_sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) {
    // A NaN sorts after any number and two NaNs compare equal, which keeps the comparator a strict
    // weak ordering; stable_sort leaves such ties in table order.
    if (std::isnan(values[a]) || std::isnan(values[b])) return !std::isnan(values[a]) && std::isnan(values[b]);
    return largest_first ? values[a] > values[b] : values[a] < values[b];
  });
  return rows;
}

// The frame px.bar gives its single-panel figure before our own layout values.
Json express_axis(const char* anchor, const char* title) {
  // Each axis spans the whole domain and anchors to the other one: x to "y" and y to "x".
  return Json{{"anchor", anchor}, {"domain", {0.0, 1.0}}, {"title", title_of(title)}};
}

}  // namespace

Json enrichment_bar(const Table& result, int figure_height, const std::string& title) {
  const Column& terms = result.column("Term");
  const Column& adjusted = result.column("Adjusted P-value");
  std::vector<double> values(result.n_rows());
  // A p-value of 0.001 gives 3. A p-value of 0 gives +infinity, which ranks first and goes out as
  // null through numbers(). A negative p-value gives NaN.
  for (std::size_t row = 0; row < values.size(); ++row) values[row] = -1 * std::log10(adjusted.number(row));

  std::vector<std::size_t> rows(values.size());
  std::iota(rows.begin(), rows.end(), 0);
  rows = ordered(values, std::move(rows), true);
  // Keeps at most the ten largest; a table with fewer rows keeps them all.
  rows.resize(std::min(rows.size(), shown_terms));
  // Re-sorted ascending so that, with values 5, 3 and 1, the bar of 5 comes last in the data and
  // is drawn at the top.
  rows = ordered(values, std::move(rows), false);

  Json figure = new_figure();
  // px.bar draws no trace at all for a table without rows.
  if (!rows.empty()) {
    std::vector<std::string> y;
    std::vector<double> x;
    for (std::size_t row : rows) {
      // Term names come from libraries anyone may write: shown as written, never as markup.
      y.push_back(shown_as_text(terms.text(row)));
      x.push_back(values[row]);
    }
    figure["data"].push_back(make_trace(
        "bar", Json{{"alignmentgroup", "True"},
                    {"hovertemplate", std::string(value_column) + "=%{x}<br>Term=%{y}<extra></extra>"},
                    {"legendgroup", ""},
                    {"marker", {{"color", "#636efa"}, {"pattern", {{"shape", ""}}}}},
                    {"name", ""},
                    {"offsetgroup", ""},
                    {"orientation", "h"},
                    {"showlegend", false},
                    {"textposition", "auto"},
                    {"x", numbers(x)},
                    {"xaxis", "x"},
                    {"y", texts(y)},
                    {"yaxis", "y"}}));
  }
  // The first call sets px.bar's defaults, including a top margin of 60. The second overrides that
  // margin and merges the black axis lines into both axes, keeping their titles and anchors.
  update_layout(figure, Json{{"xaxis", express_axis("y", value_column)},
                             {"yaxis", express_axis("x", "Term")},
                             {"legend", {{"tracegroupgap", 0}}},
                             {"margin", {{"t", 60}}},
                             {"barmode", "relative"}});
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}},
                             {"height", figure_height},
                             {"xaxis", axis_template()},
                             {"yaxis", axis_template()},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"}});
  // A title needs room above the plot.
  if (!title.empty()) update_layout(figure, Json{{"title", title_of(shown_as_text(title))}, {"margin", {{"t", 50}}}});
  return figure;
}

}  // namespace kalvora::chartora
