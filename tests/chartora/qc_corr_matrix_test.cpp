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

// What the page needs beyond plotly.py's figure, taken out of `figure`: the axes' `automargin`
// (counted in `fixed` where it is off), their text sizes and the notes', and the margins at the
// left and the bottom, which hold the titles there.
Json without_page_settings(Json figure, int& fixed, Json& margin) {
  Json& layout = figure["layout"];
  for (auto& [key, axis] : layout.items()) {
    if (key.rfind("xaxis", 0) != 0 && key.rfind("yaxis", 0) != 0) continue;
    if (axis.value("automargin", true) == false) ++fixed;
    axis.erase("automargin");
    axis.erase("tickfont");
    if (axis.contains("title")) {
      axis["title"].erase("font");
      axis["title"].erase("standoff");
    }
  }
  for (auto& note : layout["annotations"]) note.erase("font");
  margin = layout["margin"];
  layout["margin"]["l"] = 20;
  layout["margin"]["b"] = 20;
  return figure;
}

TEST(QcCorrMatrix, MatchesMakeSubplotsReference) {
  // Three of four samples, selected out of index order, one missing value.
  const Json ref = load_reference("qc_corr_matrix");
  const Json& in = ref["input"];
  std::vector<double> row_major;
  for (const auto& row : double_rows(in["values"])) row_major.insert(row_major.end(), row.begin(), row.end());
  const Table df = Table::from_matrix(strings(in["index"]), strings(in["columns"]), row_major);
  const Json figure = qc_corr_matrix_plot(df, strings(in["samples"]));
  int fixed = 0;
  Json margin;
  const Json drawn = without_page_settings(without_template(figure), fixed, margin);
  EXPECT_THAT(json_differences(drawn, ref["figure"]), IsEmpty());
  // No axis of the grid, an empty cell's neither, pushes the margins out: plotly.js would lay
  // the whole grid out again for it.
  EXPECT_EQ(fixed, 2 * 3 * 3);
  EXPECT_EQ(margin, (Json{{"l", 30}, {"r", 20}, {"t", 20}, {"b", 30}}));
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

// Past five samples the grid no longer reads in its card, and takes the page long to draw.
TEST(QcCorrMatrix, DrawsTheFirstFiveSelectedAndSaysHowManyWereChosen) {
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
  ASSERT_EQ(figure["data"].size(), 5u + 10u);
  EXPECT_EQ(figure["layout"]["title"]["text"], "The first 5 of 12 chosen samples, in the list's order");
  EXPECT_EQ(figure["layout"]["margin"], (Json{{"l", 30}, {"r", 20}, {"t", 35}, {"b", 30}}));
  std::vector<std::string> drawn;
  for (int i = 0; i < 5; ++i) {
    const int cell = i * 5 + i + 1;
    drawn.push_back(figure["layout"][cell == 1 ? "xaxis" : "xaxis" + std::to_string(cell)]["title"]["text"]);
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"S12", "S3", "S0", "S7", "S1"}));
  EXPECT_FALSE(figure["layout"].contains("xaxis26"));
  // The first histogram is S12's: 12, 24, 36.
  EXPECT_EQ(figure["data"][0]["x"], (Json{12.0, 24.0, 36.0}));

  const std::vector<std::string> five(chosen.begin(), chosen.begin() + 6);  // "ghost" among them
  const Json whole = qc_corr_matrix_plot(df, five);
  EXPECT_EQ(whole["data"].size(), 5u + 10u);
  EXPECT_FALSE(whole["layout"].contains("title"));
  EXPECT_EQ(whole["layout"]["margin"]["t"], 20);
}

}  // namespace
}  // namespace kalvora::chartora

namespace kalvora::chartora {
namespace {

// Of many features a scatter cell sends one point per pixel, which draws the same picture, while
// the histograms and the correlations still use every value (sent to six significant digits).
// Three samples of 20,000 features give cells about a hundred pixels square; five samples of
// 1,500 features (a small matrix) cells of about fifty.
struct Thinned {
  std::size_t samples;
  std::size_t features;
};

class QcCorrMatrixScatter : public ::testing::TestWithParam<Thinned> {};

TEST_P(QcCorrMatrixScatter, KeepsOnePointPerPixel) {
  const auto [samples, features] = GetParam();
  const Table df = testing::expression_with_outliers(samples, features, 7);
  const Json figure = qc_corr_matrix_plot(df, df.index);
  ASSERT_EQ(figure["data"].size(), samples + samples * (samples - 1) / 2);
  const auto histogram = testing::doubles(figure["data"][0]["x"]);
  ASSERT_EQ(histogram.size(), features);
  for (std::size_t k = 0; k < features; k += features / 10) {
    const double value = df.data[k].number(0);
    if (std::isnan(value)) EXPECT_TRUE(std::isnan(histogram[k])) << k;
    else EXPECT_NEAR(histogram[k], value, half_last_digit(value, position_digits)) << k;
  }
  // One pixel of a cell: the common range over the cell's height, its row's share of the
  // height within the margins.
  const Json& layout = figure["layout"];
  const Json& range = layout["xaxis"]["range"];
  const Json& rows = layout["yaxis"]["domain"];
  const int plot_height = layout["height"].get<int>() - layout["margin"]["t"].get<int>() - layout["margin"]["b"].get<int>();
  const double cell_pixels = plot_height * (rows[1].get<double>() - rows[0].get<double>());
  const double pixel = (range[1].get<double>() - range[0].get<double>()) / cell_pixels;
  const Json& scatter = figure["data"][samples];  // S0 against S1
  const auto xs = testing::doubles(scatter["x"]), ys = testing::doubles(scatter["y"]);
  ASSERT_EQ(xs.size(), ys.size());
  EXPECT_LT(xs.size(), features / 4);
  EXPECT_LT(xs.size(), static_cast<std::size_t>(cell_pixels * cell_pixels));
  // Every feature with both values has a drawn point within a pixel of it.
  for (std::size_t f = 0; f < features; f += features / 50) {
    const double x = df.data[f].number(0), y = df.data[f].number(1);
    if (std::isnan(x) || std::isnan(y)) continue;
    const double slack = pixel + half_last_digit(std::max(std::abs(x), std::abs(y)), position_digits);
    bool near = false;
    for (std::size_t k = 0; k < xs.size() && !near; ++k)
      near = std::abs(xs[k] - x) <= slack && std::abs(ys[k] - y) <= slack;
    EXPECT_TRUE(near) << "feature " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, QcCorrMatrixScatter, ::testing::Values(Thinned{3, 20000}, Thinned{5, 1500}),
                         [](const auto& info) {
                           return std::to_string(info.param.samples) + "SamplesOf" +
                                  std::to_string(info.param.features) + "Features";
                         });

}  // namespace
}  // namespace kalvora::chartora
