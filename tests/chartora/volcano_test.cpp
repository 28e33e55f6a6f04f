/*
 * Checks the volcano figure against a plotly.py reference and checks its trace names, guide lines,
 * defaults and thinning. diff_table builds a table with the default fold-change, score and
 * significance columns, one row per value. The traces are read by position: 0 to 2 are the guides,
 * 3 is NoSig, 4 Up, 5 Down, 6 SigUp and 7 SigDown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chartora/chartora.h"
#include "reference.h"

namespace kalvora::chartora {
namespace {

using testing::doubles;
using testing::json_differences;
using testing::strings;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Rows are named F0, F1 and so on, so the expected hover texts can name them.
Table diff_table(const std::vector<double>& fc, const std::vector<double>& fdr,
                 const std::vector<std::optional<std::string>>& significance) {
  Table table;
  for (std::size_t i = 0; i < fc.size(); ++i) table.index.push_back(std::string("F").append(std::to_string(i)));
  table.add_column("Log2FC(median)", Column::of_floats(fc));
  table.add_column("-Log10(FDR)", Column::of_floats(fdr));
  table.add_column("Significance", Column::of_texts(significance));
  return table;
}

std::vector<std::string> trace_names(const Json& figure) {
  std::vector<std::string> names;
  // Traces without a name, such as the guide lines, give "".
  for (const auto& trace : figure["data"]) names.push_back(trace.value("name", ""));
  return names;
}

TEST(Volcano, MatchesPlotlyReference) {
  const Json ref = testing::load_reference("volcano");
  const Json& in = ref["input"];
  std::vector<std::optional<std::string>> sig;
  for (const auto& s : in["significance"]) {
    sig.push_back(s.is_null() ? std::nullopt : std::optional<std::string>(s.get<std::string>()));
  }
  Table table = diff_table(doubles(in["fc"]), doubles(in["fdr"]), sig);
  // The reference's feature names replace F0, F1 and so on, so that the hover texts match.
  table.index = strings(in["features"]);
  const Json figure = volcano(table, "Log2FC(median)", "-Log10(FDR)", 400, "Protein", 0.05, 1.5);
  EXPECT_THAT(json_differences(testing::without_template(figure), ref["figure"]), IsEmpty());
}

TEST(Volcano, DefaultCutoffsNameAndCountTheClasses) {
  std::vector<std::optional<std::string>> sig{"U", "U", "U", "S-U", "S-U", "D"};
  sig.resize(16, std::nullopt);
  std::vector<double> fc(16, 0.5);
  fc[0] = -3;
  fc[1] = 1.5;
  std::vector<double> fdr(16, 1.0);
  fdr[2] = 9;
  const Json figure = volcano(diff_table(fc, fdr, sig));
  // The names count the rows of each class: the 10 without a class are NoSig, Up counts the 3 "U"
  // and 2 "S-U" rows together for 5, and SigUp counts the 2 "S-U" rows alone.
  EXPECT_THAT(trace_names(figure), ElementsAre("", "", "", "NoSig:10", "Up(FDR<0.01):5",
                                               "Down(FDR<0.01):1", "SigUp(2X):2", "SigDown(2X):0"));
  const Json& data = figure["data"];
  // FDR guide at -log10(0.01), symmetric around zero; fold-change guides at +-log2(2) up to max y.
  EXPECT_EQ(data[0]["x"], (Json{-3.0, 3.0}));
  // The guide sits at -log10(0.01) = 2.
  EXPECT_DOUBLE_EQ(data[0]["y"][0].get<double>(), 2.0);
  EXPECT_EQ(data[1]["x"], (Json{-1.0, -1.0}));
  // The fold-change guide runs from 0 up to the largest score, 9.
  EXPECT_EQ(data[2]["y"], (Json{0, 9.0}));
  EXPECT_FALSE(data[3]["showlegend"].get<bool>());
  EXPECT_EQ(data[4]["legendgroup"], "group_up");
  EXPECT_EQ(data[4]["hoverinfo"], "text");
  // Only the three "U" rows, F0 to F2, are listed in this trace, although its name counts 5.
  EXPECT_EQ(data[4]["text"], (Json{"F0", "F1", "F2"}));
  EXPECT_EQ(figure["layout"]["height"], 500);
  EXPECT_FALSE(figure["layout"].contains("width"));
}

TEST(Volcano, GuideStaysOnOneSideWhenFoldChangesDo) {
  const Json figure = volcano(diff_table({0.2, 1.5}, {1, 2}, {std::nullopt, std::nullopt}));
  // All fold changes are positive, so the guide runs from the smallest to the largest, 0.2 to 1.5,
  // without mirroring.
  EXPECT_EQ(figure["data"][0]["x"], (Json{0.2, 1.5}));
  EXPECT_THAT(trace_names(figure)[4], "Up(FDR<0.01):0");
}

TEST(Volcano, WidthAndFloatCutoffsAsPythonPrintsThem) {
  const Json figure = volcano(diff_table({1}, {1}, {"S-U"}), "Log2FC(median)", "-Log10(FDR)",
                              300, "", 0.1, 2.0, 640);
  EXPECT_EQ(figure["layout"]["width"], 640.0);
  // The float cutoff is printed as "2.0", as Python prints it, not as "2".
  EXPECT_EQ(figure["data"][6]["name"], "SigUp(2.0X):1");
  EXPECT_EQ(figure["data"][4]["name"], "Up(FDR<0.1):1");
}

TEST(Volcano, EmptyTableDrawsEmptyGroupsAndMissingColumnThrows) {
  const Json figure = volcano(diff_table({}, {}, {}));
  ASSERT_EQ(figure["data"].size(), 8u);
  // With no rows, all 8 traces still exist, and the guide has null ends.
  EXPECT_TRUE(figure["data"][0]["x"][0].is_null());
  Table no_class = diff_table({1}, {1}, {"U"});
  no_class.data.pop_back();
  no_class.columns.pop_back();
  // Dropping the last column, Significance, makes volcano throw out_of_range.
  EXPECT_THROW(volcano(no_class), std::out_of_range);
}

}  // namespace
}  // namespace kalvora::chartora

namespace kalvora::chartora {
namespace {

// 50,000 features: the legend counts every one, the figure sends one point per spot.
TEST(Volcano, StaysLightOnLargeTablesAndCountsEveryFeature) {
  const std::size_t n = 50000;
  std::vector<double> fc(n), score(n);
  std::vector<std::optional<std::string>> significance(n);
  for (std::size_t i = 0; i < n; ++i) {
    fc[i] = std::sin(0.37 * i) * 3;
    score[i] = std::fabs(std::cos(0.11 * i)) * 8;
    if (i % 10 == 0) significance[i] = "S-U";
  }
  const Json figure = volcano(diff_table(fc, score, significance));
  // Every tenth row is "S-U", so 5,000 are SigUp and the other 45,000 are NoSig; the counts cover
  // every row even though the points are thinned.
  EXPECT_EQ(figure["data"][3]["name"], "NoSig:45000");
  EXPECT_EQ(figure["data"][6]["name"], "SigUp(2X):5000");
  std::size_t sent = 0;
  for (const auto& trace : figure["data"]) sent += trace["x"].size();
  // Fewer than 90,000 points, a quarter of a 600 by 600 grid, are sent over all traces together.
  EXPECT_LT(sent, 600u * 600u / 4);
  EXPECT_LT(figure.dump().size(), 6'000'000u);
  // Thinning keeps each hover text paired with its point.
  EXPECT_EQ(figure["data"][3]["x"].size(), figure["data"][3]["text"].size());
}

// A pixel is the axes' extent over the plot's 330 pixels (400 less the margins), whatever part
// of it a class fills: a dense cloud near the origin keeps one point per pixel, and a p-value of
// 0 (an infinite -log10) does not merge them all.
TEST(Volcano, KeepsOnePointPerPixelOfThePlot) {
  std::vector<double> fc, score;
  std::vector<std::optional<std::string>> significance;
  for (int i = 0; i < 50000; ++i) {
    fc.push_back(std::sin(0.37 * i));                  // [-1, 1]
    score.push_back(0.5 + 0.5 * std::cos(0.11 * i));   // [0, 1]
    significance.emplace_back(std::nullopt);
  }
  // This point sets the axes to [-3, 3] by [0, 20]; the dense cloud fills only [-1, 1] by [0, 1]
  // of them.
  fc.push_back(3), score.push_back(20), significance.emplace_back("S-U");  // the axes: [-3, 3] by [0, 20]
  fc.push_back(2), score.push_back(std::numeric_limits<double>::infinity()), significance.emplace_back("S-U");
  const Json figure = volcano(diff_table(fc, score, significance), "Log2FC(median)", "-Log10(FDR)", 400);
  const auto xs = doubles(figure["data"][3]["x"]), ys = doubles(figure["data"][3]["y"]);
  // One pixel is the axis extent over 330 pixels: 6/330 across and 20/330 up.
  const double width = 6.0 / 330, height = 20.0 / 330;
  // The cloud covers 2/width + 1 = 111 pixel columns and 1/height + 1 = 17.5 pixel rows, which
  // caps the points at about 1,942.
  EXPECT_LE(xs.size(), static_cast<std::size_t>((2 / width + 1) * (1 / height + 1)));
  // More than 500 points shows the cloud was not merged into a few, as an infinite score widening
  // the y extent would cause.
  EXPECT_GT(xs.size(), 500u);
  // About every thousandth row is checked for a kept point within one pixel, plus float slack.
  for (std::size_t i = 0; i < 50000; i += 1013) {
    bool near = false;
    for (std::size_t k = 0; k < xs.size() && !near; ++k)
      near = std::abs(xs[k] - fc[i]) <= width + 1e-5 && std::abs(ys[k] - score[i]) <= height + 1e-5;
    EXPECT_TRUE(near) << i;
  }
  // Both "S-U" rows, including the one with an infinite score, survive in SigUp.
  EXPECT_EQ(figure["data"][6]["x"].size(), 2u);
}

}  // namespace
}  // namespace kalvora::chartora
