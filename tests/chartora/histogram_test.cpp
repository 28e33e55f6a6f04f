#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "chartora/chartora.h"
#include "chartora/figure.h"
#include "fixtures.h"
#include "reference.h"

namespace kalvora::chartora {
namespace {

using namespace testing;
using ::testing::IsEmpty;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Histogram, MatchesPlotlyExpressReference) {
  const Json ref = load_reference("histogram");
  const Json figure = histogram(doubles(ref["input"]["values"]), ref["input"]["height"]);
  EXPECT_THAT(json_differences(without_template(figure), ref["figure"]), IsEmpty());
}

TEST(Histogram, MedianMarkerIgnoresMissingAndCanBeLeftOut) {
  const Json with = histogram({1, nan, 3});
  ASSERT_EQ(with["data"].size(), 2u);
  EXPECT_EQ(with["data"][1]["x"], (Json{2.0}));
  EXPECT_EQ(with["layout"]["height"], 500);
  EXPECT_EQ(histogram({1, 3}, 500, false)["data"].size(), 1u);
  // Nothing to take a median of: the marker has no position.
  EXPECT_TRUE(histogram({nan, nan})["data"][1]["x"][0].is_null());
  // No value at all: no bars, only the (empty) median marker.
  const Json empty = histogram({});
  ASSERT_EQ(empty["data"].size(), 1u);
  EXPECT_EQ(empty["data"][0]["name"], "Median(CV)");
}

// plotly.js throws on a histogram that has no value to bin, and the page's graph then draws
// no later figure: a selection of one sample, which has no CV, must not send one.
TEST(Histogram, NoValueToBinSendsEmptyBars) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (const std::vector<double>& values : {std::vector<double>{nan, nan, nan}, std::vector<double>{nan, inf}}) {
    const Json figure = histogram(values);
    ASSERT_EQ(figure["data"].size(), 2u);
    EXPECT_EQ(figure["data"][0]["type"], "histogram");
    EXPECT_EQ(figure["data"][0]["x"], Json::array());
    EXPECT_TRUE(figure["data"][1]["x"][0].is_null());
  }
  const Table df = float_table({"A", "B"}, {"F1", "F2"}, {{1, 2}, {5, 5}});
  const Json one_sample = qc_cv_hist_plot(df, {"A"});
  ASSERT_EQ(one_sample["data"].size(), 2u);
  EXPECT_EQ(one_sample["data"][0]["x"], Json::array());
}

TEST(QcCvHist, NoSampleOfTheMatrixGivesPlaceholder) {
  const Table df = float_table({"A", "B"}, {"F1"}, {{1, 2}});
  for (const auto& samples : {std::vector<std::string>{}, std::vector<std::string>{"ghost"}}) {
    const Json figure = qc_cv_hist_plot(df, samples);
    EXPECT_TRUE(figure["data"].empty());
    EXPECT_EQ(figure["layout"]["paper_bgcolor"], "LightSteelBlue");
    EXPECT_EQ(figure["layout"]["height"], defaults::default_figure_height - 100);
  }
}

TEST(QcCvHist, DrawsCoefficientsOfTheSelectedSamplesOnly) {
  // log2 values 1 and 2 are 2 and 4 on the linear scale: CV = sqrt(2) / 3 = 47.14%. Sample C
  // is not selected, and the unknown id is passed over.
  const Table df = float_table({"A", "B", "C"}, {"F1", "F2"}, {{1, 2, 9}, {5, 5, 0}});
  const Json figure = qc_cv_hist_plot(df, {"A", "ghost", "B"});
  ASSERT_EQ(figure["data"].size(), 2u);
  const Json& bars = figure["data"][0];
  EXPECT_EQ(bars["type"], "histogram");
  ASSERT_EQ(bars["x"].size(), 2u);
  // Sent to six significant digits, enough to keep every value in its bin.
  EXPECT_NEAR(bars["x"][0].get<double>(), 100 * std::sqrt(2.0) / 3, half_last_digit(47.14, position_digits));
  EXPECT_NEAR(bars["x"][1].get<double>(), 0, 1e-12);
  EXPECT_NEAR(figure["data"][1]["x"][0].get<double>(), 50 * std::sqrt(2.0) / 3, 1e-9);
  EXPECT_EQ(figure["layout"]["height"], defaults::default_figure_height - 100);
  EXPECT_EQ(figure["layout"]["xaxis"]["title"]["text"], "Coefficient of Variation (CV)");
}

}  // namespace
}  // namespace kalvora::chartora
