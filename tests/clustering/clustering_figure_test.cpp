// The clustering heatmap drawn from a run's tables.
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/clustering/clustering_figure.h"
#include "callbacks/clustering/clustering_run.h"
#include "errors/errors.h"
#include "support/temp_folder.h"
#include "table/write_table.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;
using Json = chartora::Json;
using Names = std::vector<std::string>;

class ClusteringFigure : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    testing::write_file(path("info.tsv"), "ID\tStatus\nS1\tT\nS2\tN\nS3\tN\nS4\tT\nS5\tN\nS6\tT\n");
    fs::create_directories(path("out/Preprocess"));
    write_matrix(12);
  }
  // Samples past the sixth join the information table, in the two groups by turns.
  void write_matrix(int n_features, int n_samples = 6) const {
    Names samples = {"S1", "S2", "S3", "S4", "S5", "S6"}, features;
    std::string info = "ID\tStatus\nS1\tT\nS2\tN\nS3\tN\nS4\tT\nS5\tN\nS6\tT\n";
    for (int s = 7; s <= n_samples; ++s) {
      samples.push_back(fmt::format("S{}", s));
      info += fmt::format("S{}\t{}\n", s, s % 2 ? "T" : "N");
    }
    testing::write_file(path("info.tsv"), info);
    std::vector<double> values;
    for (int f = 0; f < n_features; ++f) features.push_back(fmt::format("F{}", f + 1));
    for (std::size_t s = 0; s < samples.size(); ++s)
      for (int f = 0; f < n_features; ++f) values.push_back(std::sin(0.37 * (s + 1) * (f + 3)) + (f % 7) * 0.01 * s);
    write_table(Table::from_matrix(samples, features, values), path("out/Preprocess/protein_preprocess.txt"));
  }
  Project project() const {
    return Project("OutDir=" + path("out") + "\tMeta=" + path("info.tsv") + "\tProtein=" + path("protein.tsv"));
  }
  Json figure(const std::string& source = "Protein") const {
    const std::string summary = update_feature_clustering_inter(project(), {{"Protein"}, "Status", 3});
    return update_feature_clustering_figure_1(project(), summary, source);
  }
  Json figure_with_groups(const std::string& sample_table) const {
    const std::string summary = update_feature_clustering_inter(project(), {{"Protein"}, "Status", 3});
    testing::write_file(path("out/FeatureClustering/protein_preprocess_sample_clustering.txt"), sample_table);
    return update_feature_clustering_figure_1(project(), summary, "Protein");
  }
  static bool placeholder(const Json& f) { return f["data"].empty(); }
};

TEST_F(ClusteringFigure, HeatmapOfTheRunsOrderWithItsStrips) {
  const Json f = figure();
  ASSERT_EQ(f["data"].size(), 3u);
  const Json& main = f["data"][0];
  const Names features = f["data"][0]["y"].get<Names>();
  const Names samples = f["data"][0]["x"].get<Names>();
  ASSERT_EQ(features.size(), 12u);
  ASSERT_EQ(samples.size(), 6u);
  EXPECT_EQ(main["z"].size(), 12u);
  EXPECT_EQ(main["z"][0].size(), 6u);
  // Each feature row is standardised over the samples: mean 0, population SD 1, to the four
  // significant digits the colours are sent with (each value within 0.0005).
  double sum = 0, squares = 0;
  for (const auto& v : main["z"][5]) {
    sum += v.get<double>();
    squares += v.get<double>() * v.get<double>();
  }
  EXPECT_NEAR(sum, 0, 6 * 5e-4);
  EXPECT_NEAR(squares / 6, 1, 3 * 5e-4);
  // Group strip: N = 1, T = 2, samples grouped N first.
  EXPECT_EQ(f["data"][1]["z"][0].get<std::vector<double>>(), (std::vector<double>{1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(f["data"][1]["text"][0][0].get<std::string>(), "SampleType:N<br />Sample:" + samples[0]);
  const Json& strip = f["data"][2];
  ASSERT_EQ(strip["z"].size(), 12u);
  const std::string hover = strip["text"][4][0].get<std::string>();
  EXPECT_EQ(hover, "Cluster:" + std::to_string(strip["z"][4][0].get<int>()) + "<br />Feature:" + features[4]);
  // One row per feature: nothing averaged, nothing to say.
  EXPECT_FALSE(f["layout"].contains("title"));
  EXPECT_EQ(f["layout"]["margin"]["t"], 20);
}

TEST_F(ClusteringFigure, GroupCodesFromTheLabelsAsRead) {
  struct Case {
    const char* name;
    const char* groups;  // Group of S1, S2, S3
    std::vector<double> codes;
  };
  const std::vector<Case> cases = {
      {"whole numbers", "2 1 2", {2, 1, 2}},
      {"texts", "T N T", {2, 1, 2}},
      {"whole number and text", "1 T 1", {1, 2, 1}},
      {"floats read back", "1.0 2.0 2.0", {1, 2, 2}},
      {"fractions cut toward zero", "1.5 2.7 1.0", {1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string table = "Sample\tGroup\n";
    std::string groups = c.groups;
    for (int s = 1; s <= 3; ++s) {
      const auto space = groups.find(' ');
      table += fmt::format("S{}\t{}\n", s, groups.substr(0, space));
      groups = space == std::string::npos ? "" : groups.substr(space + 1);
    }
    const Json f = figure_with_groups(table);
    EXPECT_EQ(f["data"][1]["z"][0].get<std::vector<double>>(), c.codes);
    EXPECT_EQ(f["data"][0]["z"][0].size(), 3u);
  }
}

TEST_F(ClusteringFigure, PlaceholderForAnotherSourceOrMethod) {
  EXPECT_TRUE(placeholder(figure("Glycoform")));
  testing::write_file(path("out/FeatureClustering/summary.txt"),
                      "Source\tMethod\tBaseName\nProtein\tKMeans\tprotein_preprocess\n");
  EXPECT_TRUE(placeholder(update_feature_clustering_figure_1(project(), path("out/FeatureClustering/summary.txt"), "Protein")));
}

TEST_F(ClusteringFigure, ManyFeaturesAreAveragedWithinClusters) {
  // Few samples: the row limit holds; many: the cell limit (rows x samples) does.
  for (const int samples : {6, 500}) {
    SCOPED_TRACE(samples);
    write_matrix(4500, samples);
    const Json f = figure();
    const Names rows = f["data"][0]["y"].get<Names>();
    const std::size_t limit = samples == 6 ? max_heatmap_rows : max_heatmap_cells / samples;
    EXPECT_LE(rows.size(), limit + 3);
    EXPECT_GE(rows.size(), limit / 2);
    EXPECT_EQ(f["data"][0]["x"].size(), static_cast<std::size_t>(samples));
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size());
    EXPECT_EQ(f["data"][2]["z"].size(), rows.size());
    EXPECT_EQ(f["layout"]["title"]["text"],
              fmt::format("4500 features in {} rows, neighbours within a cluster averaged", rows.size()));
    EXPECT_EQ(f["layout"]["margin"]["t"], 50);
  }
}

TEST_F(ClusteringFigure, AMatrixThatLostAFeatureIsADataError) {
  const std::string summary = update_feature_clustering_inter(project(), {{"Protein"}, "Status", 3});
  write_matrix(5);
  try {
    update_feature_clustering_figure_1(project(), summary, "Protein");
    FAIL() << "no error";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("no longer holds the clustered feature"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kalvora::callbacks
