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

TEST(QcCorrMatrix, MatchesMakeSubplotsReference) {
  // Three of four samples, selected out of index order, one missing value.
  const Json ref = load_reference("qc_corr_matrix");
  const Json& in = ref["input"];
  std::vector<double> row_major;
  for (const auto& row : double_rows(in["values"])) row_major.insert(row_major.end(), row.begin(), row.end());
  const Table df = Table::from_matrix(strings(in["index"]), strings(in["columns"]), row_major);
  const Json figure = qc_corr_matrix_plot(df, strings(in["samples"]));
  EXPECT_THAT(json_differences(without_template(figure), ref["figure"]), IsEmpty());
}

TEST(QcCorrMatrix, NoSelectionIsNullOneSampleIsOneHistogram) {
  const Table df = float_table({"A", "B"}, {"F1", "F2"}, {{0, 10}, {5, 5}});
  EXPECT_TRUE(qc_corr_matrix_plot(df, {}).is_null());

  const Json one = qc_corr_matrix_plot(df, {"B"});
  ASSERT_EQ(one["data"].size(), 1u);
  EXPECT_EQ(one["data"][0]["type"], "histogram");
  EXPECT_EQ(one["data"][0]["x"], (Json{10.0, 5.0}));
  EXPECT_EQ(one["layout"]["xaxis"]["title"]["text"], "B");
  EXPECT_EQ(one["layout"]["xaxis"]["range"], (Json{-0.5, 10.5}));
  EXPECT_FALSE(one["layout"].contains("annotations"));
  EXPECT_EQ(one["layout"]["height"], defaults::default_figure_height - 100);
}

TEST(QcCorrMatrix, SamplesTheMatrixLacksAreLeftOut) {
  const Table df = float_table({"A", "B"}, {"F1", "F2"}, {{0, 10}, {5, 5}});
  const Json figure = qc_corr_matrix_plot(df, {"ghost", "A"});
  ASSERT_EQ(figure["data"].size(), 1u);
  EXPECT_EQ(figure["layout"]["xaxis"]["title"]["text"], "A");

  const Json nothing = qc_corr_matrix_plot(df, {"ghost"});
  EXPECT_TRUE(nothing["data"].empty());
  EXPECT_EQ(nothing["layout"]["paper_bgcolor"], "LightSteelBlue");
  EXPECT_EQ(nothing["layout"]["height"], defaults::default_figure_height - 100);
}

TEST(QcCorrMatrix, UndefinedCorrelationsReadNanAndEmptyFeatureKeepsTheRange) {
  // Rows: A = (1, 1, -, 1) is constant, C = (-, 7, -, -) shares one value with each other
  // sample. F3 has no value at all and must not blank the common range.
  const Table df = float_table({"A", "B", "C"}, {"F1", "F2", "F3", "F4"},
                               {{1, 2, nan}, {1, 3, 7}, {nan, nan, nan}, {1, 5, nan}});
  const Json figure = qc_corr_matrix_plot(df, {"A", "B", "C"});
  ASSERT_EQ(figure["data"].size(), 6u);
  const Json& notes = figure["layout"]["annotations"];
  ASSERT_EQ(notes.size(), 3u);
  for (const auto& note : notes) EXPECT_EQ(note["text"], "Corr:nan");
  EXPECT_EQ(notes[0]["xref"], "x2");
  EXPECT_EQ(notes[2]["yref"], "y6");
  // The scatter keeps the missing points; Plotly leaves them out.
  EXPECT_EQ(figure["data"][3]["y"], (Json{2.0, 3.0, nullptr, 5.0}));
  const Json& range = figure["layout"]["xaxis6"]["range"];
  EXPECT_NEAR(range[0].get<double>(), 0.7, 1e-12);
  EXPECT_NEAR(range[1].get<double>(), 7.3, 1e-12);
  EXPECT_NEAR(notes[0]["y"].get<double>(), 6.7, 1e-12);
  EXPECT_NEAR(notes[0]["x"].get<double>(), 4.0, 1e-12);
}

// Past ten samples the grid's answer grows too heavy for the page.
TEST(QcCorrMatrix, DrawsTheFirstTenSelectedAndSaysHowManyWereChosen) {
  const auto samples = numbered_labels("S", 13);
  std::vector<std::vector<double>> by_feature(3);
  for (std::size_t s = 0; s < samples.size(); ++s) {
    for (std::size_t f = 0; f < 3; ++f) by_feature[f].push_back(static_cast<double>(s * (f + 1)));
  }
  const Table df = float_table(samples, {"F1", "F2", "F3"}, by_feature);
  // Twelve samples the matrix has, out of index order, and one it lacks (not counted).
  const std::vector<std::string> chosen{"S12", "S3", "ghost", "S0", "S7", "S1", "S9",
                                        "S2", "S11", "S4", "S8", "S5", "S10"};
  const Json figure = qc_corr_matrix_plot(df, chosen);
  ASSERT_EQ(figure["data"].size(), 10u + 45u);
  EXPECT_EQ(figure["layout"]["title"]["text"], "The first 10 of 12 chosen samples, in the list's order");
  EXPECT_EQ(figure["layout"]["margin"], (Json{{"l", 20}, {"r", 20}, {"t", 50}, {"b", 20}}));
  std::vector<std::string> drawn;
  for (int i = 0; i < 10; ++i) {
    const int cell = i * 10 + i + 1;
    drawn.push_back(figure["layout"][cell == 1 ? "xaxis" : "xaxis" + std::to_string(cell)]["title"]["text"]);
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"S12", "S3", "S0", "S7", "S1", "S9", "S2", "S11", "S4", "S8"}));
  EXPECT_FALSE(figure["layout"].contains("xaxis101"));
  // The first histogram is S12's: 12, 24, 36.
  EXPECT_EQ(figure["data"][0]["x"], (Json{12.0, 24.0, 36.0}));

  const std::vector<std::string> ten(chosen.begin(), chosen.begin() + 11);  // "ghost" among them
  const Json whole = qc_corr_matrix_plot(df, ten);
  EXPECT_EQ(whole["data"].size(), 10u + 45u);
  EXPECT_FALSE(whole["layout"].contains("title"));
  EXPECT_EQ(whole["layout"]["margin"]["t"], 20);
}

}  // namespace
}  // namespace kalvora::chartora

namespace kalvora::chartora {
namespace {

// A scatter cell is about a hundred pixels square: of 20,000 features it sends one point per
// pixel, which draws the same picture, while the histograms and the correlations still use
// every value (sent to six significant digits).
TEST(QcCorrMatrix, ScatterCellsKeepOnePointPerPixel) {
  const Table df = testing::expression_with_outliers(3, 20000, 7);
  const Json figure = qc_corr_matrix_plot(df, {"S0", "S1", "S2"});
  ASSERT_EQ(figure["data"].size(), 3u + 3u);
  const Json& histogram = figure["data"][0]["x"];
  ASSERT_EQ(histogram.size(), 20000u);
  for (std::size_t k = 0; k < 20000; k += 1999) {
    const double value = df.data[k].number(0);
    EXPECT_NEAR(histogram[k].get<double>(), value, half_last_digit(value, position_digits)) << k;
  }
  // One pixel of a cell: the common range over the cell's height, a third of the plot's 360
  // pixels less plotly.py's spacing between rows.
  const Json& range = figure["layout"]["xaxis"]["range"];
  const Json& rows = figure["layout"]["yaxis"]["domain"];
  const double cell_pixels = 360 * (rows[1].get<double>() - rows[0].get<double>());
  const double pixel = (range[1].get<double>() - range[0].get<double>()) / cell_pixels;
  const Json& scatter = figure["data"][3];  // S0 against S1
  const auto xs = testing::doubles(scatter["x"]), ys = testing::doubles(scatter["y"]);
  ASSERT_EQ(xs.size(), ys.size());
  EXPECT_LT(xs.size(), 5000u);
  EXPECT_LT(xs.size(), static_cast<std::size_t>(cell_pixels * cell_pixels));
  // Every feature with both values has a drawn point within a pixel of it.
  for (std::size_t f = 0; f < 20000; f += 397) {
    const double x = df.data[f].number(0), y = df.data[f].number(1);
    if (std::isnan(x) || std::isnan(y)) continue;
    const double slack = pixel + half_last_digit(std::max(std::abs(x), std::abs(y)), position_digits);
    bool near = false;
    for (std::size_t k = 0; k < xs.size() && !near; ++k)
      near = std::abs(xs[k] - x) <= slack && std::abs(ys[k] - y) <= slack;
    EXPECT_TRUE(near) << "feature " << f;
  }
}

}  // namespace
}  // namespace kalvora::chartora
