// The feature-sets table gathered from the three analyses' summaries, written in their formats
// under the output root, through the collection handler; then read back by the getters.
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/assoc/feature_sets.h"
#include "callbacks/project/result_tables.h"
#include "dashboard_fixture.h"
#include "table/table_file.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

using Row = std::vector<std::string>;  // Module, Source, Label, Features, MatrixStamp, InfoStamp

// Creates the parent folders first, so a nested path under the output root can be written in a
// fresh project; binary mode keeps each "\n" as written.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A contribution table whose "Scaled" row gives column g<k> the value k, the columns written in a
// scrambled order, after a "Raw" row that would rank them the other way round.
std::string contribution(int n_columns) {
  // For 30 columns the order runs 0, 7, 14, 21, 28, 5, and so on, which is a permutation, so the
  // handler cannot rank by column position. Each g<k> gets -k in Raw and k.5 in Scaled, so only a
  // ranking by Scaled, largest first, puts g29 first as top(30, 30) expects.
  std::vector<int> order;
  for (int k = 0; k < n_columns; ++k) order.push_back((k * 7) % n_columns);  // 7 is prime to 30 and 250
  std::string header = "Row", raw = "Raw", scaled = "Scaled";
  for (int k : order) {
    header += fmt::format("\tg{}", k);
    raw += fmt::format("\t{}", -k);
    scaled += fmt::format("\t{}.5", k);
  }
  return header + "\n" + raw + "\n" + scaled + "\n";
}

// Gives the n names the Scaled row ranks highest, largest first, joined by ";". For example,
// top(250, 100) runs from g249 down to g150, and top(30, 30) runs through all thirty from g29 to
// g0.
std::string top(int n_columns, int n) {
  std::string names;
  for (int k = n_columns - 1; k >= n_columns - n; --k) names += fmt::format("{}g{}", names.empty() ? "" : ";", k);
  return names;
}

// Each test gets a fresh project "collect", whose SetUp writes three analyses' summaries and
// tables under its output root.
class FeatureSetCollection : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path out = project.out_dir;
    // Each set carries the inputs its summary row records; the other summaries record none.
    write(out / "Differential/summary.txt",
          fmt::format("Source\tDiffPath\tMatrixStamp\tInfoStamp\nProtein\t{0}/Differential/p_diff.txt\t1:2:3:4\t5:6:7:8\n"
                      "Other\t{0}/Differential/o_diff.txt\t9:9:9:9\t\n",
                      out.string()));
    // c (S-U) stands before a and b (U): the U set still lists a and b first.
    write(out / "Differential/p_diff.txt", "Feature\tP-value\tSignificance\nc\t0.1\tS-U\na\t0.1\tU\nd\t0.9\t\n"
                                           "b\t0.1\tU\ne\t0.1\tS-D\n");
    // Other's table holds only U features, yet differential_rows still give Other a row for each
    // of S-U, U, S-D and D, leaving the rows without features empty.
    write(out / "Differential/o_diff.txt", "Feature\tSignificance\na\tU\nb\tU\n");
    // Only Protein's and Other's rows yield sets. Third names ICA, for which no
    // p_ICA_contribution.txt is written, and Fourth's table has a Raw row but no Scaled row;
    // decomposition_rows hold neither.
    write(out / "Decomposition/summary.txt", "Source\tMethod\tBaseName\nProtein\tPCA\tp\nOther\tPCA\to\n"
                                             "Third\tICA\tp\nFourth\tPCA\tnoscaled\n");
    // Thirty columns is fewer than 100, so Protein's TOP100 set holds all 30, while Other's 250
    // columns give exactly its highest 100.
    write(out / "Decomposition/p_PCA_contribution.txt", contribution(30));
    write(out / "Decomposition/o_PCA_contribution.txt", contribution(250));
    write(out / "Decomposition/noscaled_PCA_contribution.txt", "Row\tg1\nRaw\t1\n");
    // clustering_rows hold sets of Protein's row only and none for Other's KMeans row, though that
    // row names the same base name.
    write(out / "FeatureClustering/summary.txt", "Source\tMethod\tBaseName\nProtein\tHierarchical clustering\tp\n"
                                                 "Other\tKMeans\tp\n");
    // Here x, y, z and w fall in clusters 10, 2, 1 and 2. clustering_rows list the clusters as 1,
    // 2, 10, in numeric order rather than text order, and keep y before w as the file has them.
    write(out / "FeatureClustering/p_feature_clustering.txt",
          "Feature\tLeavesOriginIndex\tFeatureCluster\nx\t0\t10\ny\t1\t2\nz\t2\t1\nw\t3\t2\n");
  }

  // This is the path a module's store holds once its run has written a summary.
  std::string stored(const char* folder) const { return (project.out_dir / folder / "summary.txt").string(); }

  // The rows of the table the handler writes for these store values.
  std::vector<Row> collected(const Json& diff, const Json& decomposition, const Json& clustering) {
    // The three store values go in as the callback's inputs. What comes back is the path of the
    // table it wrote, which is read from disk and checked for its fixed columns before the rows
    // are compared.
    const Json answer = dash.answer("feature-sets-inter.data", {{"diff-inter.data", diff},
                                                                {"decomposition-inter.data", decomposition},
                                                                {"feature-clustering-inter.data", clustering}});
    const std::string path = answer["feature-sets-inter"]["data"];
    EXPECT_EQ(path, (project.out_dir / "FeatureAssociation/feature_sets.txt").string());
    const Table table = callbacks::read_result_path(path);
    EXPECT_EQ(table.columns, (std::vector<std::string>{"Module", "Source", "Label", "Features", "MatrixStamp",
                                                       "InfoStamp"}));
    std::vector<Row> rows;
    for (std::size_t r = 0; r < table.n_rows(); ++r) {
      Row row;
      // A missing cell becomes "", so an empty Features or InfoStamp cell matches the "" in the
      // expected rows.
      for (const Column& c : table.data) row.push_back(c.missing(r) ? "" : c.text(r));
      rows.push_back(row);
    }
    return rows;
  }

  // Declared before dash, so it is constructed first; the dashboard is built from its paths.
  SmallProject project{"collect"};
  Dashboard dash{project.paths};
};

// Per source, the labels come in the order S-U, U, S-D, D. Each plain set also holds the strong
// one (c in U, e in D), and d, which has no significance, is in none.
const std::vector<Row> differential_rows = {
    {"Differential", "Protein", "S-U", "c", "1:2:3:4", "5:6:7:8"},
    {"Differential", "Protein", "U", "a;b;c", "1:2:3:4", "5:6:7:8"},
    {"Differential", "Protein", "S-D", "e", "1:2:3:4", "5:6:7:8"},
    {"Differential", "Protein", "D", "e", "1:2:3:4", "5:6:7:8"},
    {"Differential", "Other", "S-U", "", "9:9:9:9", ""},
    {"Differential", "Other", "U", "a;b", "9:9:9:9", ""},
    {"Differential", "Other", "S-D", "", "9:9:9:9", ""},
    {"Differential", "Other", "D", "", "9:9:9:9", ""}};
const std::vector<Row> decomposition_rows = {{"Decomposition", "Protein", "TOP100", top(30, 30), "", ""},
                                             {"Decomposition", "Other", "TOP100", top(250, 100), "", ""}};
const std::vector<Row> clustering_rows = {{"FeatureClustering", "Protein", "Cluster:(1)", "z", "", ""},
                                          {"FeatureClustering", "Protein", "Cluster:(2)", "y;w", "", ""},
                                          {"FeatureClustering", "Protein", "Cluster:(10)", "x", "", ""}};

// Joins the expected row lists in the given order, which is the order the modules' rows take in
// the table.
std::vector<Row> concat(std::initializer_list<std::vector<Row>> parts) {
  std::vector<Row> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(FeatureSetCollection, EachModuleOnItsOwnInTableOrder) {
  // This file is never written, so the Differential summary is missing, and the case expects the
  // other two modules' rows unchanged.
  const std::string gone = (project.out_dir / "Differential/gone.txt").string();
  const struct {
    const char* name;
    Json diff, decomposition, clustering;
    std::vector<Row> rows;
  } cases[] = {
      {"all three", stored("Differential"), stored("Decomposition"), stored("FeatureClustering"),
       concat({differential_rows, decomposition_rows, clustering_rows})},
      {"differential alone", stored("Differential"), Json(), "", differential_rows},
      {"a missing summary leaves the others", gone, stored("Decomposition"), stored("FeatureClustering"),
       concat({decomposition_rows, clustering_rows})},
      {"nothing yet: the header alone", Json(), "", Json(), {}},
  };
  // All cases share one project and rewrite the same table. An unset store, as Json() or "", gives
  // no rows for its module, and with all three unset only the header remains.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(collected(c.diff, c.decomposition, c.clustering), c.rows);
  }
}

TEST_F(FeatureSetCollection, GettersReadBackEverySetOfItsSource) {
  // Writes the table from all three modules before the getters read it back.
  collected(stored("Differential"), stored("Decomposition"), stored("FeatureClustering"));
  const Table table = callbacks::read_result_path((project.out_dir / "FeatureAssociation/feature_sets.txt").string());
  const auto keys = callbacks::get_feature_sets(&table, "Protein");
  // The default value is the first option, Protein's first differential set.
  EXPECT_EQ(keys.value, "Differential@S-U");
  std::vector<std::string> labels;
  for (const Json& option : keys.options) labels.push_back(option["value"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"Differential@S-U", "Differential@U", "Differential@S-D", "Differential@D",
                                              "Decomposition@TOP100", "FeatureClustering@Cluster:(1)",
                                              "FeatureClustering@Cluster:(2)", "FeatureClustering@Cluster:(10)"}));
  EXPECT_EQ(callbacks::get_features_from_sets(&table, "Protein", "Differential@U"),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(callbacks::get_features_from_sets(&table, "Other", "Differential@U"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(callbacks::get_features_from_sets(&table, "Protein", "FeatureClustering@Cluster:(2)"),
            (std::vector<std::string>{"y", "w"}));
  // Other's TOP100 keeps exactly the 100 names that top(250, 100) builds.
  EXPECT_EQ(callbacks::get_features_from_sets(&table, "Other", "Decomposition@TOP100").size(), 100u);
  // An extra "@" part, a module name with no label, and a label belonging to another module each
  // find no set.
  for (const char* nothing : {"Differential@S-D@x", "Differential", "Decomposition@S-U"})
    EXPECT_TRUE(callbacks::get_features_from_sets(&table, "Protein", nothing).empty()) << nothing;
  // Other's S-U row has an empty Features cell, which reads as no features rather than as one
  // empty name.
  EXPECT_TRUE(callbacks::get_features_from_sets(&table, "Other", "Differential@S-U").empty());
  EXPECT_TRUE(callbacks::get_feature_sets(&table, "Unknown").options.empty());
  // Without a table there is no value to choose.
  EXPECT_TRUE(callbacks::get_feature_sets(nullptr, "Protein").value.is_null());
}

// Every store change calls the collection: the table is written only when its content
// changes (also with empty stores), and the association's own results beside it stay.
TEST_F(FeatureSetCollection, TheTableIsWrittenOnlyWhenItsContentChanges) {
  const fs::path table = project.out_dir / "FeatureAssociation/feature_sets.txt";
  const fs::path summary = project.out_dir / "FeatureAssociation/summary.txt";
  for (const Json& diff : {Json(), Json(stored("Differential"))}) {
    SCOPED_TRACE(diff.dump());
    // The first call writes the table, with only its header when the store is empty.
    collected(diff, nullptr, nullptr);
    // Written after the table, as the association's own result beside it; the calls below must
    // leave this file in place.
    write(summary, "Source\tCorrelationPath\nProtein\t\n");
    const auto written = stamp_if_file(table.string());
    ASSERT_TRUE(written);
    // The same stores, then "" in place of null, give unchanged content, so the file's stamp must
    // stay.
    collected(diff, nullptr, nullptr);
    collected(diff, "", "");
    EXPECT_EQ(stamp_if_file(table.string()), written);
    EXPECT_TRUE(fs::exists(summary));
  }
  // Different content makes the table be rewritten, and the association's summary still stays.
  EXPECT_EQ(collected(nullptr, stored("Decomposition"), nullptr), decomposition_rows);
  EXPECT_TRUE(fs::exists(summary));
}

TEST_F(FeatureSetCollection, PathsOutsideTheOutputRootAreRefused) {
  // A summary outside the output root is refused, and the refusal's message names the project.
  write(project.root / "elsewhere/summary.txt", "Source\tDiffPath\n");
  std::string shown = dash.failure("feature-sets-inter.data", {{"diff-inter.data", (project.root / "elsewhere/summary.txt").string()}});
  EXPECT_NE(shown.find("outside the project"), std::string::npos) << shown;
  // A summary inside naming a table outside it, of a name the summary's folder does not hold.
  write(project.root / "elsewhere/private_diff.txt", "Feature\tSignificance\nF01\tS-U\n");
  // This summary sits inside the output root but names a table outside it, and it is refused as
  // well.
  write(project.out_dir / "Differential/summary.txt",
        fmt::format("Source\tDiffPath\nProtein\t{}/elsewhere/private_diff.txt\n", project.root.string()));
  shown = dash.failure("feature-sets-inter.data", {{"diff-inter.data", stored("Differential")}});
  EXPECT_NE(shown.find("outside the project"), std::string::npos) << shown;
  // Neither refused call wrote the table.
  EXPECT_FALSE(fs::exists(project.out_dir / "FeatureAssociation/feature_sets.txt"));
}

TEST(FeatureSetCollectionWithoutOutputRoot, AnswersEmptyAndMakesNothing) {
  SmallProject project("collect-noroot");
  Dashboard dash(project.paths);
  // The output root is removed before the call, and the answer must not recreate it.
  fs::remove_all(project.out_dir);
  const Json answer = dash.answer("feature-sets-inter.data", {{"diff-inter.data", ""}});
  EXPECT_EQ(answer["feature-sets-inter"]["data"], "");
  EXPECT_EQ(answer["loading-output-phenotype-feature-2"]["children"], "");
  EXPECT_FALSE(fs::exists(project.out_dir));
}

}  // namespace
}  // namespace kalvora::servane::testing
