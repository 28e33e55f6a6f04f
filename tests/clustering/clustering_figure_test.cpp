// The clustering heatmap drawn from a run's tables.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/clustering/clustering_figure.h"
#include "callbacks/clustering/clustering_run.h"
#include "support/temp_folder.h"
#include "table/write_table.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;
using Json = chartora::Json;
using Names = std::vector<std::string>;

// Each test starts from six samples S1..S6 split into groups T and N, and a matrix of 12 features
// written under out/Preprocess. The clustering run reads that matrix.
class ClusteringFigure : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    testing::write_file(path("info.tsv"), "ID\tStatus\nS1\tT\nS2\tN\nS3\tN\nS4\tT\nS5\tN\nS6\tT\n");
    fs::create_directories(path("out/Preprocess"));
    write_matrix(12);
  }
  // Samples past the sixth join the information table, in the two groups by turns. The matrix
  // lacks the samples and features `left_out` names; the others keep their values.
  void write_matrix(int n_features, int n_samples = 6, const Names& left_out = {}) const {
    Names samples = {"S1", "S2", "S3", "S4", "S5", "S6"}, features;
    std::string info = "ID\tStatus\nS1\tT\nS2\tN\nS3\tN\nS4\tT\nS5\tN\nS6\tT\n";
    for (int s = 7; s <= n_samples; ++s) {
      samples.push_back(fmt::format("S{}", s));
      // Odd sample numbers go to T and even ones to N, so S7 is T, S8 is N, and so on.
      info += fmt::format("S{}\t{}\n", s, s % 2 ? "T" : "N");
    }
    testing::write_file(path("info.tsv"), info);
    for (int f = 0; f < n_features; ++f) features.push_back(fmt::format("F{}", f + 1));
    const auto kept = [&](const std::string& name) {
      return std::find(left_out.begin(), left_out.end(), name) == left_out.end();
    };
    Names kept_samples, kept_features;
    std::vector<double> values;
    for (const std::string& feature : features)
      if (kept(feature)) kept_features.push_back(feature);
    for (std::size_t s = 0; s < samples.size(); ++s) {
      if (!kept(samples[s])) continue;
      kept_samples.push_back(samples[s]);
      for (int f = 0; f < n_features; ++f)
        if (kept(features[f])) values.push_back(std::sin(0.37 * (s + 1) * (f + 3)) + (f % 7) * 0.01 * s);
    }
    // The file name's base "protein_preprocess" becomes the prefix of the run's tables under
    // out/FeatureClustering.
    write_table(Table::from_matrix(kept_samples, kept_features, values), path("out/Preprocess/protein_preprocess.txt"));
  }
  Project project() const {
    // The source path protein.tsv is never written in these tests. Both the run and the figure
    // read the preprocessed matrix instead.
    return Project("OutDir=" + path("out") + "\tMeta=" + path("info.tsv") + "\tProtein=" + path("protein.tsv"));
  }
  Json figure(const std::string& source = "Protein") const {
    // The run always uses phenotype Status and 3 clusters. Its summary path tells the figure which
    // run to draw for the given source.
    const std::string summary = update_feature_clustering_inter(project(), {{"Protein"}, "Status", 3});
    return update_feature_clustering_figure_1(project(), summary, source).figure;
  }
  Json figure_with_groups(const std::string& sample_table) const {
    const std::string summary = update_feature_clustering_inter(project(), {{"Protein"}, "Status", 3});
    // The sample table is overwritten after the run, so the figure takes its samples and group
    // labels from this hand-written table.
    testing::write_file(path("out/FeatureClustering/protein_preprocess_sample_clustering.txt"), sample_table);
    return update_feature_clustering_figure_1(project(), summary, "Protein").figure;
  }
  // A figure with an empty data array is the placeholder.
  static bool placeholder(const Json& f) { return f["data"].empty(); }
};

TEST_F(ClusteringFigure, HeatmapOfTheRunsOrderWithItsStrips) {
  const Json f = figure();
  // There are three traces: the heatmap, the sample group strip and the feature cluster strip.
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
  // Each of the six rounded values may be off by up to 5e-4, so their sum may be off by up to 6 x
  // 5e-4.
  EXPECT_NEAR(sum, 0, 6 * 5e-4);
  EXPECT_NEAR(squares / 6, 1, 3 * 5e-4);
  // Group strip: N = 1, T = 2, samples grouped N first.
  EXPECT_EQ(f["data"][1]["z"][0].get<std::vector<double>>(), (std::vector<double>{1, 1, 1, 2, 2, 2}));
  EXPECT_EQ(f["data"][1]["text"][0][0].get<std::string>(), "SampleType:N<br />Sample:" + samples[0]);
  const Json& strip = f["data"][2];
  ASSERT_EQ(strip["z"].size(), 12u);
  const std::string hover = strip["text"][4][0].get<std::string>();
  // The cluster strip's hover for a row names the cluster code in that row and the feature in the
  // same row of the heatmap.
  EXPECT_EQ(hover, "Cluster:" + std::to_string(strip["z"][4][0].get<int>()) + "<br />Feature:" + features[4]);
  // One row per feature: nothing averaged, nothing to say.
  EXPECT_FALSE(f["layout"].contains("title"));
  // The top margin is 20 without a title; the averaged heatmap below has a title and a margin of
  // 50.
  EXPECT_EQ(f["layout"]["margin"]["t"], 20);
}

// The codes follow the numbers the labels are, where every one is; the labels stay as written.
TEST_F(ClusteringFigure, GroupCodesFromTheLabelsAsRead) {
  struct Case {
    const char* name;
    Names groups;  // Group of S1, S2, S3
    std::vector<double> codes;
  };
  // Expected codes, as these cases state them: labels that are all numbers give their whole part
  // (1.5 gives 1). Other labels give 1, 2, ... in ascending text order, so "1" and "T" give 1 and
  // 2. True and False give 1 and 0.
  const std::vector<Case> cases = {
      {"whole numbers", {"2", "1", "2"}, {2, 1, 2}},
      {"texts", {"T", "N", "T"}, {2, 1, 2}},
      {"whole number and text", {"1", "T", "1"}, {1, 2, 1}},
      {"floats read back", {"1.0", "2.0", "2.0"}, {1, 2, 2}},
      {"fractions cut toward zero", {"1.5", "2.7", "1.0"}, {1, 2, 1}},
      {"whole numbers with leading zeros", {"02", "01", "02"}, {2, 1, 2}},
      {"bools", {"True", "False", "True"}, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string table = "Sample\tGroup\n";
    for (int s = 1; s <= 3; ++s) table += fmt::format("S{}\t{}\n", s, c.groups[s - 1]);
    const Json f = figure_with_groups(table);
    EXPECT_EQ(f["data"][1]["z"][0].get<std::vector<double>>(), c.codes);
    // The hand-written table names only S1..S3, so the heatmap narrows to those three columns,
    // although the matrix holds six samples.
    EXPECT_EQ(f["data"][0]["z"][0].size(), 3u);
    // The hover says each label as written.
    for (int s = 1; s <= 3; ++s)
      EXPECT_EQ(f["data"][1]["text"][0][s - 1], fmt::format("SampleType:{}<br />Sample:S{}", c.groups[s - 1], s));
  }
}

TEST_F(ClusteringFigure, PlaceholderForAnotherSourceOrMethod) {
  // The run's summary lists only Protein, so asking for Glycoform yields the placeholder.
  EXPECT_TRUE(placeholder(figure("Glycoform")));
  // A summary naming a method other than the run's own also yields the placeholder.
  testing::write_file(path("out/FeatureClustering/summary.txt"),
                      "Source\tMethod\tBaseName\nProtein\tKMeans\tprotein_preprocess\n");
  EXPECT_TRUE(
      placeholder(update_feature_clustering_figure_1(project(), path("out/FeatureClustering/summary.txt"), "Protein").figure));
}

TEST_F(ClusteringFigure, ManyFeaturesAreAveragedWithinClusters) {
  // Few samples: the row limit holds; many: the cell limit (rows x samples) does.
  for (const int samples : {6, 500}) {
    SCOPED_TRACE(samples);
    // With 500 samples the cell limit gives max_heatmap_cells / 500 rows; with 6 the row limit
    // applies. In both cases the averaged row count must lie between half the limit and the limit
    // plus 3.
    write_matrix(4500, samples);
    const Json f = figure();
    const Names rows = f["data"][0]["y"].get<Names>();
    const std::size_t limit = samples == 6 ? max_heatmap_rows : max_heatmap_cells / samples;
    EXPECT_LE(rows.size(), limit + 3);
    EXPECT_GE(rows.size(), limit / 2);
    EXPECT_EQ(f["data"][0]["x"].size(), static_cast<std::size_t>(samples));
    // Averaged rows must still carry distinct names.
    EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), rows.size());
    // The cluster strip keeps one row per heatmap row after averaging.
    EXPECT_EQ(f["data"][2]["z"].size(), rows.size());
    EXPECT_EQ(f["layout"]["title"]["text"],
              fmt::format("4500 features in {} rows, neighbours within a cluster averaged", rows.size()));
    EXPECT_EQ(f["layout"]["margin"]["t"], 50);
  }
}

// A matrix preprocessed again without some clustered samples or features: the heatmap keeps the
// run's order and clusters for what it still holds, each group its colour, and its title says
// the values are the matrix's now and counts the rest; with nothing left, the placeholder says so.
TEST_F(ClusteringFigure, AMatrixThatLostPartOfTheClusteringDrawsWhatItHolds) {
  // The run happens once on the full matrix. Each case then rewrites the matrix, so the summary
  // describes an older matrix.
  const std::string summary = update_feature_clustering_inter(project(), {{"Protein"}, "Status", 3});
  const Json whole = update_feature_clustering_figure_1(project(), summary, "Protein").figure;
  const Names features = whole["data"][0]["y"].get<Names>(), samples = whole["data"][0]["x"].get<Names>();
  const auto without = [](const Names& names, const Names& gone) {
    Names out;
    for (const std::string& name : names)
      if (std::find(gone.begin(), gone.end(), name) == gone.end()) out.push_back(name);
    return out;
  };
  struct Case {
    const char* name;
    Names left_out;
    std::size_t features_gone, samples_gone;
    const char* said;  // under the title
  };
  const Case cases[] = {
      {"features", {"F2", "F5", "F11"}, 3, 0, "No longer in the matrix: 3 of 12 clustered features."},
      {"a sample and a feature", {"S4", "F1"}, 1, 1,
       "No longer in the matrix: 1 of 12 clustered features, 1 of 6 clustered samples."},
      {"a whole group", {"S2", "S3", "S5"}, 0, 3, "No longer in the matrix: 3 of 6 clustered samples."},
      {"every feature", {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}, 12, 0,
       "The preprocessed matrix of 'Protein' changed since this clustering and holds no value of it left to draw."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_matrix(12, 6, c.left_out);
    const ClusteringHeatmap heatmap = update_feature_clustering_figure_1(project(), summary, "Protein");
    EXPECT_EQ(heatmap.features_gone, c.features_gone);
    EXPECT_EQ(heatmap.samples_gone, c.samples_gone);
    // Every case rewrites the matrix, so the figure is flagged out of date.
    EXPECT_TRUE(heatmap.out_of_date);
    // With all 12 features gone, nothing is left to draw and the placeholder carries the message
    // in its annotation.
    if (c.features_gone == features.size()) {
      EXPECT_TRUE(placeholder(heatmap.figure));
      EXPECT_EQ(heatmap.figure["layout"]["annotations"][0]["text"], c.said);
      continue;
    }
    const std::string title = heatmap.figure["layout"]["title"]["text"];
    EXPECT_TRUE(title.starts_with("Values of the matrix as it is now, in the order of an earlier clustering")) << title;
    for (const char* line : {"The preprocessed matrix of 'Protein' changed since this clustering.", c.said})
      EXPECT_NE(title.find(line), std::string::npos) << title;
    const Json& main = heatmap.figure["data"][0];
    // The expected order is the full figure's order with the left-out names removed, so nothing is
    // clustered again.
    EXPECT_EQ(main["y"].get<Names>(), without(features, c.left_out));
    EXPECT_EQ(main["x"].get<Names>(), without(samples, c.left_out));
    std::vector<double> codes;
    Names cluster_hover;
    // A kept sample keeps its code from the full figure. In the "a whole group" case, where S2, S3
    // and S5 are dropped, the T samples keep code 2 rather than being renumbered.
    for (std::size_t s = 0; s < samples.size(); ++s)
      if (std::find(c.left_out.begin(), c.left_out.end(), samples[s]) == c.left_out.end())
        codes.push_back(whole["data"][1]["z"][0][s].get<double>());
    for (std::size_t f = 0; f < features.size(); ++f) {
      if (std::find(c.left_out.begin(), c.left_out.end(), features[f]) != c.left_out.end()) continue;
      cluster_hover.push_back(whole["data"][2]["text"][f][0].get<std::string>());
      // Every sample still there: each row is the one the whole matrix gave.
      if (c.samples_gone == 0) {
        EXPECT_EQ(main["z"][cluster_hover.size() - 1], whole["data"][0]["z"][f]) << features[f];
      }
    }
    EXPECT_EQ(heatmap.figure["data"][1]["z"][0].get<std::vector<double>>(), codes);
    Names hover;
    for (const Json& row : heatmap.figure["data"][2]["text"]) hover.push_back(row[0].get<std::string>());
    // Cluster hovers matching the full figure's shows that each kept feature keeps its cluster
    // from the earlier run.
    EXPECT_EQ(hover, cluster_hover);
  }
}

}  // namespace
}  // namespace kalvora::callbacks
