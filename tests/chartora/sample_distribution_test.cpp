#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "all_points_distribution.h"
#include "chartora/box_stats.h"
#include "chartora/chartora.h"
#include "chartora/figure.h"
#include "fixtures.h"
#include "reference.h"

namespace kalvora::chartora {
namespace {

using namespace testing;
using ::testing::Contains;
using ::testing::IsEmpty;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Each sample's values as the all-points figure lists them, missing ones included.
std::map<std::string, std::vector<double>> values_by_sample(const Json& all_points_trace) {
  std::map<std::string, std::vector<double>> out;
  const Json& x = all_points_trace["x"];
  const Json& y = all_points_trace["y"];
  for (std::size_t i = 0; i < x.size(); ++i) {
    out[x[i].get<std::string>()].push_back(y[i].is_null() ? nan : y[i].get<double>());
  }
  return out;
}

TEST(SampleDistribution, SameFigureAsAllPointsWithTheBoxesPrecomputed) {
  const Table matrix = expression_with_outliers(6, 300, 21);
  const Json figure = sample_distribution(matrix, "Protein", 450);
  const Json reference = all_points_distribution(matrix, "Protein", 450);
  EXPECT_THAT(json_differences(without_template(figure)["layout"], without_template(reference)["layout"]),
              IsEmpty());

  ASSERT_EQ(figure["data"].size(), 1u);
  const Json& trace = figure["data"][0];
  const Json& all_points = reference["data"][0];
  for (const auto& [key, value] : all_points.items()) {
    if (key != "x" && key != "y") {
      EXPECT_EQ(trace[key], value) << key;
    }
  }
  EXPECT_EQ(trace["boxpoints"], "outliers");
  EXPECT_EQ(trace["x"], Json(matrix.index));

  const auto samples = values_by_sample(all_points);
  // Markers less than a pixel apart may be drawn once: a pixel of the plot, the 450-pixel
  // figure less its margins of 50 and 20.
  const auto finite = doubles(all_points["y"]);
  const double spacing = (nan_max(finite) - nan_min(finite)) / (450 - 70);
  for (std::size_t i = 0; i < matrix.n_rows(); ++i) {
    SCOPED_TRACE(matrix.index[i]);
    std::vector<double> values = samples.at(matrix.index[i]);
    const BoxStats box = box_of(values);
    EXPECT_EQ(trace["q1"][i], box.q1);
    EXPECT_EQ(trace["median"][i], box.median);
    EXPECT_EQ(trace["q3"][i], box.q3);
    EXPECT_EQ(trace["lowerfence"][i], box.lowerfence);
    EXPECT_EQ(trace["upperfence"][i], box.upperfence);

    const auto drawn = doubles(trace["y"][i]);
    ASSERT_GT(box.below + box.above, 0u);
    for (std::size_t k = 0; k < values.size(); ++k) {
      const bool outlier = k < box.below || k >= values.size() - box.above;
      const bool listed = std::find(drawn.begin(), drawn.end(), values[k]) != drawn.end();
      if (!outlier) {
        EXPECT_FALSE(listed) << values[k] << " lies inside the whiskers";
        continue;
      }
      const bool near_one = std::any_of(drawn.begin(), drawn.end(),
                                        [&](double d) { return std::abs(d - values[k]) < spacing; });
      EXPECT_TRUE(near_one) << "no marker drawn at the outlier " << values[k];
    }
    // The lowest and highest outliers are always drawn.
    EXPECT_TRUE(box.below == 0 || std::find(drawn.begin(), drawn.end(), values.front()) != drawn.end());
    EXPECT_TRUE(box.above == 0 || std::find(drawn.begin(), drawn.end(), values.back()) != drawn.end());
  }
}

TEST(SampleDistribution, SampleWithoutValuesKeepsItsPlaceAndNoBox) {
  // A: no outlier, B: no value at all, C: one high outlier.
  const Table matrix = float_table({"A", "B", "C"}, {"F1", "F2", "F3", "F4", "F5"},
                                   {{1, nan, 1}, {2, nan, 2}, {3, nan, 3}, {4, nan, 4}, {5, nan, 50}});
  const Json figure = sample_distribution(matrix, "Glycoform");
  const Json& trace = figure["data"][0];
  EXPECT_EQ(trace["x"], (Json{"A", "C"}));
  EXPECT_EQ(trace["median"], (Json{3.0, 3.0}));
  // A box without outliers of its own still needs a list for plotly.js to read the others.
  EXPECT_EQ(trace["y"], (Json{Json{nullptr}, Json{50.0}}));
  EXPECT_EQ(figure["layout"]["xaxis"]["categoryarray"], (Json{"A", "B", "C"}));
  EXPECT_EQ(figure["layout"]["height"], defaults::default_figure_height);
  EXPECT_EQ(figure["layout"]["title"]["text"], "Glycoform");
}

TEST(SampleDistribution, StaysSmallAtALargeMatrix) {
  // Tens of thousands of outliers: far more than the figure keeps.
  const Table matrix = expression_with_outliers(400, 5000, 8);
  const Json figure = sample_distribution(matrix, "Large");
  const Json& trace = figure["data"][0];
  ASSERT_EQ(trace["x"].size(), 400u);
  std::size_t points = 0;
  for (std::size_t i = 0; i < 400; ++i) {
    points += trace["y"][i].size();
    // Every box keeps its sample's lowest and highest value, which set the axis range.
    std::vector<double> values = matrix.take_rows({i}).row_major();
    const BoxStats box = box_of(values);
    const auto drawn = doubles(trace["y"][i]);
    ASSERT_GT(box.below * box.above, 0u);
    EXPECT_THAT(drawn, Contains(*std::min_element(values.begin(), values.end()))) << matrix.index[i];
    EXPECT_THAT(drawn, Contains(*std::max_element(values.begin(), values.end()))) << matrix.index[i];
    EXPECT_LT(drawn.size(), box.below + box.above);
  }
  EXPECT_LE(points, 10000u);
  EXPECT_LT(figure.dump().size(), 400'000u);
}

}  // namespace
}  // namespace kalvora::chartora
