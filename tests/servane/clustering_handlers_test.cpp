// The feature-clustering card driven through the web layer on the small project.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "dashboard_fixture.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::map<std::string, Json> run_values(const Json& sources, const Json& phenotype, const Json& number) {
  return {{"run-feature-clustering-button.n_clicks", 1},
          {"clustering-source-dropdown.value", sources},
          {"clustering-phenotype-dropdown.value", phenotype},
          {"clustering-number-input.value", number}};
}

const std::vector<std::string> pressed = {"run-feature-clustering-button.n_clicks"};

class ClusteringHandlers : public ::testing::Test {
 protected:
  void SetUp() override { dash.answer("preprocess-source-dropdown.options"); }
  Json run(const std::map<std::string, Json>& values) { return dash.answer("feature-clustering-inter.data", values, pressed); }
  Json heatmap(const Json& summary, const Json& source) {
    return dash.answer("clustering-figure-1.figure",
                       {{"feature-clustering-inter.data", summary}, {"clustering-figure-source.value", source}})
        ["clustering-figure-1"]["figure"];
  }
  SmallProject project{"clustering"};
  Dashboard dash{project.paths};
};

TEST_F(ClusteringHandlers, RunFillsTheFigureSourcesAndTheHeatmapDraws) {
  const Json answer = run(run_values(Json::array({"Protein", "Other"}), "Group", 3));
  const Json summary = answer["feature-clustering-inter"]["data"];
  EXPECT_EQ(summary, (project.out_dir / "FeatureClustering" / "summary.txt").string());
  EXPECT_EQ(answer["clustering-figure-source"]["options"],
            Json::parse(R"([{"label":"Protein","value":"Protein"},{"label":"Other","value":"Other"}])"));
  EXPECT_EQ(answer["clustering-figure-source"]["value"], "Protein");
  EXPECT_EQ(answer["loading-output-feature-clustering"]["children"], "");
  const Json figure = heatmap(summary, "Other");
  ASSERT_EQ(figure["data"].size(), 3u);
  EXPECT_EQ(figure["data"][0]["y"].size(), 20u);
  EXPECT_EQ(figure["data"][0]["x"].size(), 12u);
  EXPECT_TRUE(is_placeholder(heatmap(summary, "Nope")));
}

TEST_F(ClusteringHandlers, NothingChosenGivesTheEmptyAnswerAndThePlaceholder) {
  const Json answer = dash.answer("feature-clustering-inter.data");
  EXPECT_EQ(answer["feature-clustering-inter"]["data"], "");
  EXPECT_EQ(answer["clustering-figure-source"]["options"], Json::array());
  EXPECT_EQ(answer["clustering-figure-source"]["value"], "");
  for (const Json& nothing : {Json(), Json(""), Json((project.out_dir / "gone.txt").string())})
    EXPECT_TRUE(is_placeholder(heatmap(nothing, "Protein"))) << nothing.dump();
  EXPECT_FALSE(fs::exists(project.out_dir / "FeatureClustering" / "summary.txt"));
}

TEST_F(ClusteringHandlers, OnlyTheRunButtonReplacesTheResults) {
  const Json summary = run(run_values("Protein", "Group", 3))["feature-clustering-inter"]["data"];
  const std::string table = (project.out_dir / "FeatureClustering" / "protein_preprocess_feature_clustering.txt").string();
  const std::string before = read_text(table);
  for (const std::vector<std::string>& changed :
       std::vector<std::vector<std::string>>{{}, {"clustering-source-dropdown.options"}}) {
    const Json answer = dash.answer("feature-clustering-inter.data", run_values("Other", "Stage", 5), changed);
    EXPECT_EQ(answer["feature-clustering-inter"]["data"], summary);
    EXPECT_EQ(answer["clustering-figure-source"]["value"], "Protein");
    EXPECT_EQ(read_text(table), before);
  }
  run(run_values("Protein", "Group", 5));
  EXPECT_NE(read_text(table), before);
}

TEST_F(ClusteringHandlers, WrongChoicesAreNamedOnThePageAndWriteNothing) {
  struct Case {
    Json sources, phenotype, number;
    const char* said;
  };
  const std::vector<Case> cases = {
      {"Protein", "Group", 2.5, "The number of clusters (\"Select Cluster Number\") must be a whole number, not 2.5."},
      {"Protein", "Group", 0, "The number of clusters (\"Select Cluster Number\") must lie in [1, "},
      {"Protein", "Group", Json(), "Enter the number of clusters (\"Select Cluster Number\")."},
      {"Protein", "Group", 21, "is 21, more than the 20 features left to cluster in 'Protein': choose at most 20."},
      {"Protein", Json(), 3, "Choose a phenotype (\"Select Phenotype\")."},
      {"Protein", "Nope", 3, "'Nope' (\"Select Phenotype\")"},
      {"Nope", "Group", 3, "'Nope' (\"Select data source\")"},
      {Json::array(), "Group", 3, "Choose at least one data source (\"Select data source\")."},
  };
  for (const Case& c : cases) {
    const std::string shown =
        dash.failure("feature-clustering-inter.data", run_values(c.sources, c.phenotype, c.number), pressed);
    EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
  }
  EXPECT_FALSE(fs::exists(project.out_dir / "FeatureClustering" / "summary.txt"));
}

TEST_F(ClusteringHandlers, MissingSampleInformationIsSaidOnlyWhenARunIsAsked) {
  const Json summary = run(run_values("Protein", "Group", 3))["feature-clustering-inter"]["data"];
  fs::remove(project.root / "info.txt");
  EXPECT_EQ(dash.answer("feature-clustering-inter.data", run_values("Protein", "Group", 3))["feature-clustering-inter"]["data"],
            "");
  EXPECT_TRUE(is_placeholder(heatmap(summary, "Protein")));
  const std::string shown = dash.failure("feature-clustering-inter.data", run_values("Protein", "Group", 3), pressed);
  EXPECT_NE(shown.find("info.txt does not exist"), std::string::npos) << shown;
}

TEST_F(ClusteringHandlers, StoresCannotReachOtherFiles) {
  for (const std::string& path : {std::string("/etc/passwd"), (project.out_dir / ".." / "info.txt").string()}) {
    const std::string shown = dash.failure(
        "clustering-figure-1.figure", {{"feature-clustering-inter.data", path}, {"clustering-figure-source.value", "Protein"}});
    EXPECT_NE(shown.find("lies outside the project"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace kalvora::servane::testing
