// The score and variance figures drawn from PCA tables.
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "veltrin/veltrin.h"

namespace kalvora::veltrin {
namespace {

// The marker colours the score traces are expected to take in turn: the trace of group g gets
// entry g modulo 10, so with twelve groups G10 and G11 repeat the first two colours.
const std::vector<std::string> colorway{"#636efa", "#EF553B", "#00cc96", "#ab63fa", "#FFA15A",
                                        "#19d3f3", "#FF6692", "#B6E880", "#FF97FF", "#FECB52"};

// Sample i, counted from 0, is labelled S(i+1) and placed at PC1 = i and PC2 = -i/2, so S3 lies at
// (2, -1). The groups, missing ones included, become the text column Status that the figures
// colour by.
Table score_table(const std::vector<std::optional<std::string>>& groups) {
  Table t;
  for (std::size_t i = 0; i < groups.size(); ++i) t.index.push_back(fmt::format("S{}", i + 1));
  std::vector<double> pc1, pc2;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    pc1.push_back(static_cast<double>(i));
    pc2.push_back(-static_cast<double>(i) / 2);
  }
  t.add_column("PC1", Column::of_floats(pc1));
  t.add_column("PC2", Column::of_floats(pc2));
  t.add_column("Status", Column::of_texts(groups));
  return t;
}

// Both variance columns hold the given ratios and the cumulative column holds their running sum,
// so {0.5, 0.3, 0.1} gives 0.5, 0.8 and about 0.9 for PC1 to PC3.
Table variance_table(const std::vector<double>& ratios) {
  Table t;
  std::vector<double> cumulative;
  double sum = 0;
  for (std::size_t i = 0; i < ratios.size(); ++i) {
    t.index.push_back(fmt::format("PC{}", i + 1));
    cumulative.push_back(sum += ratios[i]);
  }
  t.add_column("ExplainedVariance", Column::of_floats(ratios));
  t.add_column("ExplainedVarianceRatio", Column::of_floats(ratios));
  t.add_column("CumulativeVarianceRatio", Column::of_floats(cumulative));
  return t;
}

// Tumor, Normal, Tumor, missing, Normal gives three traces in order of first appearance: Tumor
// with S1 and S3, Normal with S2 and S5, and last the missing group, shown as NA, with S4.
TEST(PlotPcaScores, OneTracePerGroupInOrderOfFirstAppearance) {
  const Json figure = plot_pca_scores(score_table({"Tumor", "Normal", "Tumor", std::nullopt, "Normal"}), 450, "Status");
  ASSERT_EQ(figure["data"].size(), 3u);
  const std::vector<std::string> names{"Tumor", "Normal", "NA"};
  const std::vector<std::vector<std::string>> samples{{"S1", "S3"}, {"S2", "S5"}, {"S4"}};
  for (std::size_t g = 0; g < 3; ++g) {
    const Json& trace = figure["data"][g];
    EXPECT_EQ(trace["type"], "scatter");
    EXPECT_EQ(trace["mode"], "markers");
    EXPECT_EQ(trace["name"], names[g]);
    EXPECT_EQ(trace["marker"]["color"], colorway[g]);
    EXPECT_EQ(trace["hovertext"], samples[g]);
    EXPECT_NE(trace["hovertemplate"].get<std::string>().find("%{hovertext}"), std::string::npos);
  }
  // Tumor holds S1 and S3, that is samples 0 and 2, so its x values are 0 and 2 and its y values
  // are -0 and -1.
  EXPECT_EQ(figure["data"][0]["x"], Json::parse("[0.0, 2.0]"));
  EXPECT_EQ(figure["data"][0]["y"], Json::parse("[-0.0, -1.0]"));
  EXPECT_EQ(figure["layout"]["legend"]["title"]["text"], "Status");
  EXPECT_EQ(figure["layout"]["height"], 450);
  EXPECT_TRUE(figure["layout"].contains("template"));
}

TEST(PlotPcaScores, ColoursCycleThroughTheTemplateSequence) {
  std::vector<std::optional<std::string>> groups;
  for (int g = 0; g < 12; ++g) groups.push_back(fmt::format("G{}", g));
  const Json figure = plot_pca_scores(score_table(groups), 500, "Status");
  ASSERT_EQ(figure["data"].size(), 12u);
  for (std::size_t g = 0; g < 12; ++g) EXPECT_EQ(figure["data"][g]["marker"]["color"], colorway[g % 10]);
}

// With no variance table the titles are the bare component names. With one, the ratio is shown as
// a percentage to one decimal, so 0.2549 becomes 25.5%.
TEST(PlotPcaScores, AxisTitlesCarryTheVarianceWhenKnown) {
  const Table scores = score_table({"A", "B"});
  const Table variance = variance_table({0.6, 0.2549});
  struct Case {
    const Table* variance;
    const char* x;
    const char* y;
  };
  for (const Case& c : {Case{nullptr, "PC1", "PC2"}, Case{&variance, "PC1 (60.0%)", "PC2 (25.5%)"}}) {
    const Json figure = plot_pca_scores(scores, 500, "Status", c.variance);
    EXPECT_EQ(figure["layout"]["xaxis"]["title"]["text"], c.x);
    EXPECT_EQ(figure["layout"]["yaxis"]["title"]["text"], c.y);
  }
  Table one = scores;  // a single component: the samples lie on PC1
  // The entry at position 1 is removed from both data and columns so that the names stay aligned
  // with their columns, which leaves PC1 and Status.
  one.data.erase(one.data.begin() + 1);
  one.columns.erase(one.columns.begin() + 1);
  const Json figure = plot_pca_scores(one, 500, "Status", &variance);
  // The first trace holds only S1, of group A, and with no second component its y is 0.
  EXPECT_EQ(figure["data"][0]["y"], Json::parse("[0.0]"));
  EXPECT_EQ(figure["layout"]["yaxis"]["title"]["text"], "");
}

TEST(PlotPcaVariance, RatiosAndTheTwentyLargestContributionsLargestOnTop) {
  const Table variance = variance_table({0.5, 0.3, 0.1});
  Table contribution;
  contribution.index = {"PC1", "PC2", "PC3", "Scaled"};
  for (int f = 0; f < 25; ++f) {
    // Scaled values 0, 4, 8, ... with one NaN that must never be shown and a tie at the top.
    const double scaled = f == 3 ? NAN : f == 24 ? 92.0 : 4.0 * f;
    const std::string name = f == 22 ? "F22_LONG_GLYCOPEPTIDE_N5H6F1S2" : fmt::format("F{}", f);
    contribution.add_column(name, Column::of_floats({1, 2, 3, scaled}));
  }
  // Three traces are expected: the ratio bars per component, the cumulative line, and the
  // horizontal bars of the largest Scaled contributions, drawn on the second axis pair.
  const Json figure = plot_pca_variance(variance, contribution, 480);
  ASSERT_EQ(figure["data"].size(), 3u);
  const Json& bars = figure["data"][0];
  EXPECT_EQ(bars["type"], "bar");
  EXPECT_EQ(bars["x"], Json::parse(R"(["PC1", "PC2", "PC3"])"));
  EXPECT_EQ(bars["y"], Json::parse("[0.5, 0.3, 0.1]"));
  const Json& line = figure["data"][1];
  EXPECT_EQ(line["mode"], "lines+markers");
  EXPECT_NEAR(line["y"][2].get<double>(), 0.9, 1e-15);

  const Json& top = figure["data"][2];
  EXPECT_EQ(top["orientation"], "h");
  EXPECT_EQ(top["xaxis"], "x2");
  ASSERT_EQ(top["y"].size(), 20u);
  // Drawn from the bottom up: the last bar is the largest; of the tie, the earlier feature.
  EXPECT_EQ(top["y"][19], "F23");
  EXPECT_EQ(top["y"][18], "F24");
  EXPECT_EQ(top["x"][19], 92.0);
  // Of the 24 values that are not NaN, the four smallest (F0, F1, F2 and F4) are dropped, so the
  // bottom bar is F5 at 20.
  EXPECT_EQ(top["y"][0], "F5");
  // A long name is cut on the axis and whole in the hover.
  EXPECT_EQ(top["y"][17], "F22_LONG_GLYCOPEPTIDE_N5H6F1S2");
  const Json& axis = figure["layout"]["yaxis2"];
  EXPECT_EQ(axis["tickvals"], top["y"]);
  // The axis places its ticks at the full names and labels them with the first 17 characters of
  // the name followed by an ellipsis.
  EXPECT_EQ(axis["ticktext"][17], "F22_LONG_GLYCOPEP\u2026");
  for (std::size_t i = 1; i < 20; ++i) EXPECT_LE(top["x"][i - 1].get<double>(), top["x"][i].get<double>());
  EXPECT_EQ(figure["layout"]["height"], 480);
  // The variance plot's x domain ends before the contribution plot's domain begins, so the two
  // panels sit side by side.
  EXPECT_LT(figure["layout"]["xaxis"]["domain"][1].get<double>(), figure["layout"]["xaxis2"]["domain"][0].get<double>());
}

}  // namespace
}  // namespace kalvora::veltrin
