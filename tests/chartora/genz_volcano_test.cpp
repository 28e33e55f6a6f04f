/*
 * Checks the enzyme volcano figure in two ways: against a stored plotly reference, and against
 * hand-computed guide positions, trace names, axis titles, the empty placeholder and a missing
 * stage column. enzyme_table builds the three columns the figure reads, gene names as the index.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "chartora/chartora.h"
#include "reference.h"

namespace kalvora::chartora {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Table enzyme_table(std::vector<std::string> genes, const std::vector<double>& fc,
                   const std::vector<double>& fdr, const std::vector<std::string>& stages) {
  Table table;
  table.index = std::move(genes);
  table.add_column("Log2FC(median)", Column::of_floats(fc));
  table.add_column("-Log10(FDR)", Column::of_floats(fdr));
  // of_texts takes optional cells, so the stage strings are converted first.
  std::vector<std::optional<std::string>> stage_cells(stages.begin(), stages.end());
  table.add_column("Stage", Column::of_texts(stage_cells));
  return table;
}

TEST(GenzVolcano, MatchesPlotlyReference) {
  const Json ref = load_reference("genz_volcano");
  const Json& in = ref["input"];
  const Table table = enzyme_table(strings(in["genes"]), doubles(in["fc"]), doubles(in["fdr"]),
                                   strings(in["stages"]));
  const Json figure = genz_volcano(table, "Log2FC(median)", "-Log10(FDR)", in["title"], in["height"]);
  EXPECT_THAT(json_differences(without_template(figure), ref["figure"]), IsEmpty());
}

TEST(GenzVolcano, CountsStagesAndUnstagedRowsStillWidenTheGuides) {
  const Table table = enzyme_table({"A", "B", "C", "D"}, {0.5, -1, 0.2, -3}, {1, 2, 10, 4},
                                   {"Precursor", "Precursor", "Trimming", "NA"});
  const Json figure = genz_volcano(table);
  std::vector<std::string> names;
  for (const auto& trace : figure["data"]) names.push_back(trace.value("name", ""));
  // Three unnamed guide traces come first, then one trace per stage named with its row count. The
  // "NA" row is counted in no stage, and Capping appears with 0.
  EXPECT_THAT(names, ElementsAre("", "", "", "Precursor:2", "Trimming:1", "Capping:0"));
  // 10.5 is the largest score, 10, times 1.05.
  EXPECT_NEAR(figure["data"][0]["y"][1].get<double>(), 10.5, 1e-12);
  // -3.15 is -3 times 1.05. That fold change belongs to the "NA" row D, so unstaged rows still set
  // the guide's extent.
  EXPECT_NEAR(figure["data"][2]["x"][0].get<double>(), -3.15, 1e-12);
  // -0.5849625007211562 is -log2(1.5).
  EXPECT_NEAR(figure["data"][1]["x"][0].get<double>(), -0.5849625007211562, 1e-15);
  EXPECT_EQ(figure["layout"]["height"], defaults::default_figure_height);
}

TEST(GenzVolcano, OtherColumnsKeepFixedAxisTitlesAndMissingValuesKeepGuides) {
  Table table = enzyme_table({"A", "B"}, {1, 2}, {nan, 4}, {"Capping", "Capping"});
  table.add_column("Other", Column::of_floats({7, 8}));
  const Json figure = genz_volcano(table, "Other", "-Log10(FDR)");
  // Trace 5, Capping, holds both rows and takes its x values from the "Other" column.
  EXPECT_EQ(figure["data"][5]["x"], (Json{7.0, 8.0}));
  EXPECT_EQ(figure["layout"]["xaxis"]["title"]["text"], "Log2FC(median)");
  // The missing FDR is skipped: 4.2 is the remaining 4 times 1.05.
  EXPECT_NEAR(figure["data"][0]["y"][1].get<double>(), 4.2, 1e-12);
}

TEST(GenzVolcano, EmptyTableGivesPlaceholderAndMissingStageThrows) {
  // A table with no rows gives an empty placeholder that keeps the requested height.
  const Json empty = genz_volcano(enzyme_table({}, {}, {}, {}), "Log2FC(median)", "-Log10(FDR)", "", 321);
  EXPECT_TRUE(empty["data"].empty());
  EXPECT_EQ(empty["layout"]["height"], 321);
  Table no_stage = enzyme_table({"A"}, {1}, {1}, {"Capping"});
  no_stage.columns.pop_back();
  no_stage.data.pop_back();
  // Without the Stage column the figure throws out_of_range.
  EXPECT_THROW(genz_volcano(no_stage), std::out_of_range);
}

}  // namespace
}  // namespace kalvora::chartora
