// The differential card from groups to figures on the small project.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/project/result_tables.h"
#include "dashboard_fixture.h"
#include "table/pytext.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
  // Typing searches every feature; the chosen one stays offered, and chosen.
  const std::map<std::string, Json> typed{{"diff-inter.data", summary},
                                          {"diff-fig-source-dropdown.value", "Protein"},
                                          {"diff-gene-dropdown.value", "F03"},
                                          {"diff-gene-dropdown.search_value", "f1"}};
  const Json searched = dash.answer("diff-gene-dropdown.options", typed, {"diff-gene-dropdown.search_value"});
  std::vector<std::string> offered;
  for (const auto& option : searched["diff-gene-dropdown"]["options"]) offered.push_back(option["value"]);
  EXPECT_EQ(offered, (std::vector<std::string>{"F03", "F10", "F11", "F12", "F13", "F14", "F15", "F16", "F17",
                                               "F18", "F19"}));
  EXPECT_FALSE(searched["diff-gene-dropdown"].contains("value"));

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

// The samples without a value of a phenotype form the group "nan" the dropdowns offer: the test
// and the box plot take the same samples for it, and a reload shows it chosen again. So do groups
// of digits with leading zeros, as the run wrote them.
TEST_F(DiffHandlers, TheGroupOfMissingValuesIsTestedAndDrawnAlike) {
  std::string info = "SampleID\tGroup\tStatus\tScore\tBatch\n";
  for (int s = 1; s <= 12; ++s)
    info += fmt::format("S{:02}\t{}\t{}\t{}\t{}\n", s, s <= 6 ? "Tumor" : "Normal",
                        s <= 4 ? "Tumor" : s <= 8 ? "Normal" : "", s <= 3 ? "" : s <= 8 ? "1" : "2",
                        s <= 5 ? "01" : s <= 10 ? "02" : "x");
  std::ofstream(project.root / "info.txt", std::ios::binary) << info;
  struct Case {
    const char* phenotype;
    const char* target;
    const char* reference;
    int target_samples, reference_samples;
  };
  const Case cases[] = {
      {"Status", "nan", "Tumor", 4, 4},  // a text phenotype: S09-S12 have no value
      {"Score", "2.0", "nan", 4, 3},     // a numeric one, "nan" as the reference: S01-S03
      {"Batch", "02", "01", 5, 5},       // a text phenotype whose run's groups are all digits
  };
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phenotype);
    const Json groups = dash.answer("target-groups-dropdown.options", {{"phenotype-dropdown.value", c.phenotype}});
    for (const std::string group : {c.target, c.reference})
      EXPECT_NE(groups["target-groups-dropdown"]["options"].dump().find(
                    fmt::format(R"({{"label":"{0}","value":"{0}"}})", group)),
                std::string::npos)
          << group;
    const Json summary = run(run_values("Protein", c.phenotype, c.target, c.reference, 0.05, 2));
    ASSERT_TRUE(summary.is_string());

    const Json boxes = box(summary, "Group", "Tumor", "Normal");
    ASSERT_FALSE(is_placeholder(boxes));
    std::map<std::string, std::vector<double>> drawn;
    for (std::size_t i = 0; i < boxes["data"][0]["x"].size(); ++i)
      drawn[boxes["data"][0]["x"][i]].push_back(boxes["data"][0]["y"][i]);
    ASSERT_EQ(drawn[c.target].size(), static_cast<std::size_t>(c.target_samples));
    ASSERT_EQ(drawn[c.reference].size(), static_cast<std::size_t>(c.reference_samples));
    const auto diff_path = callbacks::read_result_path(summary.get<std::string>()).column("DiffPath").text(0);
    const auto table = callbacks::read_expr_path(diff_path);
    ASSERT_TRUE(table);
    const std::size_t f01 = *table->find_row("F01");
    EXPECT_NEAR(table->column("TargetMedian").number(f01), median(drawn[c.target]), 1e-9);
    EXPECT_NEAR(table->column("RefMedian").number(f01), median(drawn[c.reference]), 1e-9);

    const Json reloaded = dash.answer("target-groups-dropdown.options", {{"phenotype-dropdown.value", c.phenotype}});
    EXPECT_EQ(reloaded["target-groups-dropdown"]["value"], std::string(c.target));
    EXPECT_EQ(reloaded["refer-groups-dropdown"]["value"], std::string(c.reference));
  }
}

// A press with a choice cleared or a number out of range says which control is at fault and
// changes nothing; without a press the first run waits for choices that cannot give a result
// (a phenotype or group left blank is taken from its own dropdown's callback instead: see
// FirstRuns in kept_results_test.cpp).
TEST_F(DiffHandlers, MissingOrWrongChoicesAreNamedAndChangeNothing) {
  struct Case {
    const char* key;
    Json value;
    const char* said;
    bool filled_without_press;
  };
  const std::vector<Case> cases{
      {"target-groups-dropdown.value", Json(), "Choose a target group (\"Select target group\").", true},
      {"refer-groups-dropdown.value", Json(""), "Choose a reference group (\"Select reference group\").", true},
      {"refer-groups-dropdown.value", Json("Tumor"), "are both 'Tumor': choose two different groups.", false},
      {"phenotype-dropdown.value", Json(), "Choose a phenotype (\"Select phenotype\").", true},
      {"diff-data-source-dropdown.value", Json::array(), "Choose at least one data source (\"Select data source\").",
       false},
      {"diff-fdr-input.value", Json(5), "The FDR threshold must lie in (0, 1], not 5.", false},
      {"diff-fdr-input.value", Json("abc"), "must be a number, not 'abc'", false},
      {"diff-log2fc-input.value", Json(-1), "The fold change must be greater than 0, not -1.", false},
      {"diff-log2fc-input.value", Json(), "Enter the fold change.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto values = run_values("Protein", "Group", "Tumor", "Normal", 0.05, 2);
    values[c.key] = c.value;
    const std::string shown = dash.failure("diff-inter.data", values, {"run-diff-button.n_clicks"});
    EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
    if (!c.filled_without_press) {
      EXPECT_EQ(dash.answer("diff-inter.data", values, {"diff-data-source-dropdown.value"})["diff-inter"]["data"], "");
    }
  }
  EXPECT_FALSE(fs::exists(project.out_dir / "Differential" / "summary.txt"));
  for (const Json& nothing : {Json(), Json(""), Json((project.out_dir / "gone.txt").string())}) {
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

// The results on disk are replaced by a press of the run button only: a page load or a new
// list of sources answers the existing summary, whatever the page's choices are then.
TEST_F(DiffHandlers, OnlyTheRunButtonReplacesTheResults) {
  const Json summary = run(run_values("Protein", "Group", "Tumor", "Normal", 0.05, 2));
  const std::string text = read_text(summary.get<std::string>());
  for (const std::vector<std::string>& changed : std::vector<std::vector<std::string>>{
           {}, {"preprocess-source-dropdown.options"}, {"diff-data-source-dropdown.value"}}) {
    const Json answer = dash.answer("diff-inter.data", run_values("Other", "Stage", "1", "2", 0.5, 3), changed);
    EXPECT_EQ(answer["diff-inter"]["data"], summary);
    EXPECT_EQ(read_text(summary.get<std::string>()), text);
  }
  run(run_values("Other", "Stage", "1", "2", 0.5, 3));
  EXPECT_NE(read_text(summary.get<std::string>()), text);
}

TEST_F(DiffHandlers, WithoutSampleInformationNothingRuns) {
  SmallProject other("diff-nometa");
  fs::remove(other.root / "info.txt");
  Dashboard no_meta(other.paths);
  no_meta.answer("preprocess-source-dropdown.options");
  const auto values = run_values("Protein", "Group", "Tumor", "Normal", 0.05, 2);
  EXPECT_EQ(no_meta.answer("diff-inter.data", values)["diff-inter"]["data"], "");
  const std::string shown = no_meta.failure("diff-inter.data", values, {"run-diff-button.n_clicks"});
  EXPECT_NE(shown.find("info.txt does not exist"), std::string::npos) << shown;
  EXPECT_EQ(no_meta.answer("target-groups-dropdown.options", {{"phenotype-dropdown.value", "Group"}})
                ["target-groups-dropdown"]["options"],
            Json::array());
}

// The box plot shows the groups of the run the volcano shows, not the dropdowns' new choice.
TEST_F(DiffHandlers, FiguresShowTheRunNotTheDropdowns) {
  const Json summary = run(run_values("Protein", "Group", "Tumor", "Normal", 0.05, 2));
  const Json boxes = box(summary, "Stage", "1", "10");
  ASSERT_FALSE(is_placeholder(boxes));
  const Json x = boxes["data"][0]["x"];
  EXPECT_EQ(std::count(x.begin(), x.end(), Json("Tumor")), 6);
  EXPECT_EQ(std::count(x.begin(), x.end(), Json("Normal")), 6);
  EXPECT_TRUE(is_placeholder(volcano(summary, "Other")));
}

// The box plot draws the matrix as it is now beside the volcano of the result as it was computed:
// once the source's matrix has changed since (a press of "Refresh Preprocess"), the figure says
// so; the box plot of a source whose matrix did not change says nothing but its feature.
TEST_F(DiffHandlers, TheBoxPlotBesideAnEarlierResultSaysSo) {
  const Json summary = run(run_values(Json::array({"Protein", "Other"}), "Group", "Tumor", "Normal", 0.05, 2));
  const auto box_title = [&](const char* source) {
    const Json figure = dash.answer("diff-box-fig.figure", {{"diff-inter.data", summary},
                                                            {"diff-fig-source-dropdown.value", source},
                                                            {"diff-gene-dropdown.value", "F02"}})["diff-box-fig"]["figure"];
    EXPECT_EQ(figure["data"][0]["y"].size(), 12u) << source;
    return title_said(figure);
  };
  EXPECT_EQ(box_title("Protein"), "F02");
  press_preprocess(dash, "Protein", "NA", "MedianNorm");
  EXPECT_EQ(box_title("Protein"), "F02 Drawn from the data as it is now: the differential result was computed before the "
                                  "preprocessed matrix of 'Protein' changed.");
  EXPECT_EQ(box_title("Other"), "F02");
}

// A store or a summary naming files outside the output folder opens nothing there.
TEST_F(DiffHandlers, StoresAndSummariesCannotReachOtherFiles) {
  run(run_values("Protein", "Group", "Tumor", "Normal", 0.05, 2));
  for (const std::string& path : {std::string("/etc/passwd"), (project.out_dir / ".." / "info.txt").string()}) {
    SCOPED_TRACE(path);
    const std::string shown = dash.failure("diff-volcano-fig.figure", {{"diff-inter.data", path},
                                                                       {"diff-fig-source-dropdown.value", "Protein"}});
    EXPECT_NE(shown.find("outside the project's output folder"), std::string::npos) << shown;
    const auto res = dash.call("diff-fig-source-dropdown.options", {{"diff-inter.data", path}});
    EXPECT_EQ(res.status, 500);
    EXPECT_EQ(res.body.find("root:"), std::string::npos);
  }
  // A summary inside the output folder whose DiffPath names a file outside it.
  const fs::path forged = project.out_dir / "forged.txt";
  std::ofstream(forged) << "Source\tDiffPath\nProtein\t/etc/passwd\n";
  const std::string shown = dash.failure("diff-volcano-fig.figure", {{"diff-inter.data", forged.string()},
                                                                     {"diff-fig-source-dropdown.value", "Protein"}});
  EXPECT_NE(shown.find("outside the project's output folder"), std::string::npos) << shown;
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
