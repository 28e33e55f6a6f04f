// The differential card from groups to figures on the small project.
#include <cmath>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "callbacks/result_tables.h"
#include "dashboard_fixture.h"
#include "table/pytext.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

std::map<std::string, Json> run_values(const Json& sources, const std::string& phenotype, const Json& target,
                                       const Json& reference, const Json& fdr, const Json& fc) {
  return {{"diff-data-source-dropdown.value", sources},
          {"run-diff-button.n_clicks", 1},
          {"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"},
          {"phenotype-dropdown.value", phenotype},
          {"target-groups-dropdown.value", target},
          {"refer-groups-dropdown.value", reference},
          {"diff-fdr-input.value", fdr},
          {"diff-log2fc-input.value", fc}};
}

class DiffHandlers : public ::testing::Test {
 protected:
  void SetUp() override { dash.answer("preprocess-source-dropdown.options"); }

  Json run(const std::map<std::string, Json>& values) {
    return dash.answer("diff-inter.data", values, {"run-diff-button.n_clicks"})["diff-inter"]["data"];
  }
  Json volcano(const Json& summary, const Json& source) {
    return dash.answer("diff-volcano-fig.figure", {{"diff-inter.data", summary}, {"diff-fig-source-dropdown.value", source}})
        ["diff-volcano-fig"]["figure"];
  }
  Json box(const Json& summary, const std::string& phenotype, const Json& target, const Json& reference,
           const Json& feature = "F01") {
    return dash.answer("diff-box-fig.figure", {{"diff-inter.data", summary},
                                               {"diff-fig-source-dropdown.value", "Protein"},
                                               {"diff-gene-dropdown.value", feature},
                                               {"phenotype-dropdown.value", phenotype},
                                               {"target-groups-dropdown.value", target},
                                               {"refer-groups-dropdown.value", reference}})["diff-box-fig"]["figure"];
  }
  SmallProject project{"diff"};
  Dashboard dash{project.paths};
};

TEST_F(DiffHandlers, GroupsOfThePhenotype) {
  Json groups = dash.answer("target-groups-dropdown.options", {{"phenotype-dropdown.value", "Group"}});
  EXPECT_EQ(groups["target-groups-dropdown"]["options"], Json::parse(R"([{"label":"Normal","value":"Normal"},
      {"label":"Tumor","value":"Tumor"}])"));
  EXPECT_EQ(groups["refer-groups-dropdown"]["options"], groups["target-groups-dropdown"]["options"]);
  EXPECT_EQ(groups["target-groups-dropdown"]["value"], "Tumor");
  EXPECT_EQ(groups["refer-groups-dropdown"]["value"], "Normal");
  groups = dash.answer("target-groups-dropdown.options", {{"phenotype-dropdown.value", "Stage"}});
  EXPECT_EQ(groups["target-groups-dropdown"]["value"], "1");
  EXPECT_EQ(groups["refer-groups-dropdown"]["value"], "10");
  for (const Json& phenotype : {Json(), Json(""), Json("Unknown")}) {
    groups = dash.answer("target-groups-dropdown.options", {{"phenotype-dropdown.value", phenotype}});
    EXPECT_EQ(groups["target-groups-dropdown"], Json::parse(R"({"options":[],"value":null})")) << phenotype;
    EXPECT_EQ(groups["refer-groups-dropdown"], Json::parse(R"({"options":[],"value":null})")) << phenotype;
  }
}

// The road of one request: the run, then every figure drawn from its tables with its own cut-offs.
TEST_F(DiffHandlers, RunThenFiguresFollowTheRunsCutOffs) {
  // One source as text, the FDR still text as a number input sends it before it is edited.
  const Json summary = run(run_values("Protein", "Group", "Tumor", "Normal", "0.05", 1.5));
  ASSERT_TRUE(summary.is_string());
  ASSERT_TRUE(fs::exists(summary.get<std::string>()));

  const Json sources = dash.answer("diff-fig-source-dropdown.options", {{"diff-inter.data", summary}});
  EXPECT_EQ(sources["diff-fig-source-dropdown"], Json::parse(R"({"options":[{"label":"Protein","value":"Protein"}],
      "value":"Protein"})"));
  const Json features = dash.answer("diff-gene-dropdown.options", {{"diff-inter.data", summary},
                                                                   {"diff-fig-source-dropdown.value", "Protein"}});
  EXPECT_EQ(features["diff-gene-dropdown"]["options"].size(), 20u);
  EXPECT_EQ(features["diff-gene-dropdown"]["value"], "F01");

  const Json figure = volcano(summary, "Protein");
  const auto names = trace_names(figure);
  ASSERT_EQ(names.size(), 8u);  // three guides, five point classes
  EXPECT_EQ(names[4].rfind("Up(FDR<0.05):", 0), 0u) << names[4];
  EXPECT_EQ(names[6], "SigUp(1.5X):5");  // the five raised features
  EXPECT_NEAR(figure["data"][2]["x"][0].get<double>(), std::log2(1.5), 1e-12);
  EXPECT_NEAR(figure["data"][0]["y"][0].get<double>(), -std::log10(0.05), 1e-12);
  EXPECT_EQ(figure["layout"]["height"], 400);

  const Json boxes = box(summary, "Group", "Tumor", "Normal");
  ASSERT_EQ(boxes["data"].size(), 1u);  // one box trace over both groups
  const Json groups = boxes["data"][0]["x"];
  EXPECT_EQ(std::count(groups.begin(), groups.end(), Json("Tumor")), 6);
  EXPECT_EQ(std::count(groups.begin(), groups.end(), Json("Normal")), 6);
  EXPECT_TRUE(is_placeholder(box(summary, "Group", "Tumor", "Normal", "NoSuchFeature")));
}

// Numeric phenotypes: groups travel as text ("2") and match the numbers of the table.
TEST_F(DiffHandlers, NumericPhenotypeGroupsMatchAsText) {
  const Json groups = dash.answer("target-groups-dropdown.options", {{"phenotype-dropdown.value", "Grade"}});
  EXPECT_EQ(groups["target-groups-dropdown"]["value"], "1");
  const Json summary = run(run_values(Json::array({"Protein"}), "Grade", "2", "1", 0.05, 2));
  ASSERT_TRUE(summary.is_string());
  const Json boxes = box(summary, "Grade", "2", "1");
  ASSERT_FALSE(is_placeholder(boxes));
  const Json x = boxes["data"][0]["x"];
  EXPECT_EQ(std::count(x.begin(), x.end(), Json("2")), 6);
  EXPECT_EQ(std::count(x.begin(), x.end(), Json("1")), 6);
}

TEST_F(DiffHandlers, NoRunUntilEveryChoiceIsMadeAndNoResultGivesEmptyAnswers) {
  for (const auto& [key, unset] : std::vector<std::pair<std::string, Json>>{
           {"target-groups-dropdown.value", Json()},
           {"refer-groups-dropdown.value", Json("")},
           {"phenotype-dropdown.value", Json()},
           {"diff-data-source-dropdown.value", Json()}}) {
    auto values = run_values("Protein", "Group", "Tumor", "Normal", 0.05, 2);
    values[key] = unset;
    EXPECT_EQ(run(values), "") << key;
  }
  EXPECT_FALSE(fs::exists(project.out_dir / "Differential" / "summary.txt"));
  for (const Json& nothing : {Json(), Json(""), Json((project.root / "gone.txt").string())}) {
    SCOPED_TRACE(nothing.dump());
    EXPECT_EQ(dash.answer("diff-fig-source-dropdown.options", {{"diff-inter.data", nothing}})["diff-fig-source-dropdown"],
              Json::parse(R"({"options":[],"value":null})"));
    EXPECT_EQ(dash.answer("diff-gene-dropdown.options", {{"diff-inter.data", nothing},
                                                         {"diff-fig-source-dropdown.value", "Protein"}})["diff-gene-dropdown"],
              Json::parse(R"({"options":[],"value":null})"));
    EXPECT_TRUE(is_placeholder(volcano(nothing, "Protein")));
    EXPECT_TRUE(is_placeholder(box(nothing, "Group", "Tumor", "Normal")));
  }
}

TEST_F(DiffHandlers, MissingSampleInformationMeansNoRun) {
  SmallProject other("diff-nometa");
  fs::remove(other.root / "info.txt");
  Dashboard no_meta(other.paths);
  no_meta.answer("preprocess-source-dropdown.options");
  EXPECT_EQ(no_meta.answer("diff-inter.data", run_values("Protein", "Group", "Tumor", "Normal", 0.05, 2))["diff-inter"]
                ["data"],
            "");
  EXPECT_EQ(no_meta.answer("target-groups-dropdown.options", {{"phenotype-dropdown.value", "Group"}})
                ["target-groups-dropdown"]["options"],
            Json::array());
}

TEST_F(DiffHandlers, EmptySummaryAndSourcesOutsideIt) {
  const Json empty = run(run_values(Json::array(), "Group", "Tumor", "Normal", 0.05, 2));
  ASSERT_TRUE(empty.is_string());
  EXPECT_EQ(dash.answer("diff-fig-source-dropdown.options", {{"diff-inter.data", empty}})["diff-fig-source-dropdown"],
            Json::parse(R"({"options":[],"value":null})"));
  EXPECT_TRUE(is_placeholder(volcano(empty, "Protein")));

  const Json summary = run(run_values("Protein", "Group", "Tumor", "Normal", 0.05, 2));
  EXPECT_TRUE(is_placeholder(volcano(summary, "Other")));
  // The feature list does not depend on the summary's sources.
  EXPECT_EQ(dash.answer("diff-gene-dropdown.options", {{"diff-inter.data", summary},
                                                       {"diff-fig-source-dropdown.value", "Other"}})
                ["diff-gene-dropdown"]["options"].size(),
            20u);
}

// Runs started together each leave a complete result: the summary's cut-offs are those its
// differential table was classified with.
TEST_F(DiffHandlers, ConcurrentRunsNeverMixTheirTables) {
  const std::vector<double> fold_changes{1.2, 2, 3, 30};
  std::vector<std::thread> threads;
  std::vector<int> statuses(fold_changes.size());
  for (std::size_t i = 0; i < fold_changes.size(); ++i)
    threads.emplace_back([&, i] {
      statuses[i] = dash.call("diff-inter.data", run_values("Protein", "Group", "Tumor", "Normal", 0.05, fold_changes[i]))
                        .status;
    });
  for (auto& t : threads) t.join();
  for (int status : statuses) EXPECT_EQ(status, 200);

  const Table summary = callbacks::read_result_path((project.out_dir / "Differential" / "summary.txt").string());
  ASSERT_EQ(summary.n_rows(), 1u);
  const double log2fc = std::log2(summary.column("FoldChange").number(0));
  const auto table = callbacks::read_expr_path(summary.column("DiffPath").text(0));
  ASSERT_TRUE(table);
  const Column& lfc = table->column("Log2FC(median)");
  const Column& fdr = table->column("FDR");
  const Column& sig = table->column("Significance");
  for (std::size_t row = 0; row < table->n_rows(); ++row) {
    const bool strong_up = fdr.number(row) < 0.05 && lfc.number(row) >= log2fc;
    EXPECT_EQ(sig.text(row) == "S-U", strong_up) << table->index[row];
  }
}

}  // namespace
}  // namespace kalvora::servane::testing
