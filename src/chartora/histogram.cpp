#include <algorithm>
#include <cmath>

#include "chartora/chartora.h"
#include "chartora/figure.h"
#include "stats/summary.h"
#include "toolkit/toolkit.h"

namespace kalvora::chartora {

namespace {

// plotly.js cannot bin a trace none of whose values it can place (its bin width comes out NaN,
// it throws "ax.dtick error", and the page's graph then draws no later figure either): such a
// trace goes out without values, which plotly.js draws as empty axes. One sample gives no CV
// at all, so this is what a selection of one sample draws.
Json binned_values(const std::vector<double>& values) {
  const bool any_drawn = std::any_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
  // Only which bin a value falls in shows.
  return any_drawn ? rounded_numbers(values, position_digits) : Json::array();
}

// The one trace px.histogram draws for a constant colour group named "Histogram(CV)".
Json express_histogram(const std::vector<double>& values) {
  return make_trace(
      "histogram",
      Json{{"alignmentgroup", "True"},
           {"bingroup", "x"},
           {"hovertemplate", "=Histogram(CV)<br>value=%{x}<br>count=%{y}<extra></extra>"},
           {"legendgroup", "Histogram(CV)"},
           {"marker", {{"color", "#636efa"},
                       {"pattern", {{"shape", ""}}},
                       {"line", {{"color", "white"}, {"width", 1}}}}},
           {"name", "Histogram(CV)"},
           {"nbinsx", 20},
           {"offsetgroup", "Histogram(CV)"},
           {"orientation", "v"},
           {"showlegend", true},
           {"x", binned_values(values)},
           {"xaxis", "x"},
           {"yaxis", "y"}});
}

Json express_axis(const char* anchor, const char* title) {
  return Json{{"anchor", anchor}, {"domain", {0.0, 1.0}}, {"title", title_of(title)}};
}

}  // namespace

Json histogram(const std::vector<double>& values, int figure_height, bool show_median) {
  Json figure = new_figure();
  // With no value px.histogram draws no trace, and its legend then has no title.
  Json legend{{"tracegroupgap", 0}};
  if (!values.empty()) {
    figure["data"].push_back(express_histogram(values));
    legend = Json{{"title", title_of("")}, {"tracegroupgap", 0}};
  }
  update_layout(figure, Json{{"xaxis", express_axis("y", "value")},
                             {"yaxis", express_axis("x", "count")},
                             {"legend", legend},
                             {"margin", {{"t", 60}}},
                             {"barmode", "relative"}});

  const double median = stats::median_of_present(values);
  if (show_median) {
    // With no value at all the median is NaN, written as null: Plotly draws no marker.
    figure["data"].push_back(make_trace(
        "scatter",
        Json{{"mode", "markers"},
             {"x", {number(median)}},
             {"y", {0}},
             {"name", "Median(CV)"},
             {"marker", {{"color", "Red"},
                         {"size", 20},
                         {"line", {{"color", "MediumPurple"}, {"width", 2}}}}},
             {"showlegend", false}}));
  }

  const Json axis{{"autorange", true}, {"showgrid", false},     {"zeroline", false},
                  {"linecolor", "black"}, {"showline", true}, {"rangemode", "tozero"}};
  update_layout(figure, Json{{"clickmode", "event+select"},
                             {"xaxis", {{"title", title_of("Coefficient of Variation (CV)")}}},
                             {"yaxis", {{"title", title_of("Count")}}}});
  update_layout(figure, Json{{"xaxis", axis},
                             {"yaxis", axis},
                             {"margin", {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}},
                             {"height", figure_height},
                             {"paper_bgcolor", "White"},
                             {"plot_bgcolor", "White"},
                             {"showlegend", false}});
  return figure;
}

Json qc_cv_hist_plot(const Table& data_df, const std::vector<std::string>& samples) {
  const int height = defaults::default_figure_height - 100;
  // Only the selected samples the matrix actually has take part.
  std::vector<std::string> present;
  for (const auto& sample : samples) {
    if (data_df.find_row(sample)) present.push_back(sample);
  }
  if (present.empty()) return build_default_fig(height);
  return histogram(toolkit::calc_cv_values(data_df, present), height);
}

}  // namespace kalvora::chartora
