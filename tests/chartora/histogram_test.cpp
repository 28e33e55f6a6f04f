#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "chartora/chartora.h"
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

TEST(QcCvHist, NoSampleOfTheMatrixGivesPlaceholder) {
  const Table df = float_table({"A", "B"}, {"F1"}, {{1, 2}});
  for (const auto& samples : {std::vector<std::string>{}, std::vector<std::string>{"ghost"}}) {
    const Json figure = qc_cv_hist_plot(df, samples);
    EXPECT_TRUE(figure["data"].empty());
    EXPECT_EQ(figure["layout"]["paper_bgcolor"], "LightSteelBlue");
    EXPECT_EQ(figure["layout"]["height"], defaults::default_figure_height - 100);
  }
}

}  // namespace
}  // namespace kalvora::chartora
