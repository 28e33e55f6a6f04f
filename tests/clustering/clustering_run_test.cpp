// The clustering run on a small project: tables written, what is left out, and what is refused.
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/clustering/clustering_run.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "support/temp_folder.h"
#include "table/read_csv.h"
#include "table/table_file.h"
#include "table/write_table.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Status: T, N, N, empty, then a whole-number Grade, and X in no group.
const char* const info_text =
    "ID\tStatus\tGrade\tSolo\n"
    "S1\tT\t1\tA\n"
    "S2\tN\t2\tB\n"
    "S3\tN\t2\tB\n"
    "S4\t\t1\tB\n"
    "S5\tT\t2\tB\n"
    "S6\tN\t1\tB\n";

// The clustering's memory limit set while it lives, then put back.
class MemoryLimit {
 public:
  // before_ is initialised before this body runs, so it holds the previous limit when the new one
  // is set.
  explicit MemoryLimit(std::size_t bytes) { defaults::set_clustering_memory_bytes(bytes); }
  // The destructor also runs when the run throws inside a test case, so the limit is always put
  // back.
  ~MemoryLimit() { defaults::set_clustering_memory_bytes(before_); }
  // A copy would restore the old limit a second time.
  MemoryLimit(const MemoryLimit&) = delete;
  MemoryLimit& operator=(const MemoryLimit&) = delete;

 private:
  std::size_t before_ = defaults::clustering_memory_bytes();
};

// The fixture's matrix has seven samples. X is not in the information table, and S4 has an empty
// Status, so both fall outside every Status group.
class ClusteringRun : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    testing::write_file(path("info.tsv"), info_text);
    fs::create_directories(path("out/Preprocess"));
    write_matrix(matrix({"S1", "S2", "S3", "S4", "S5", "S6", "X"}, 12));
  }

  // Samples by features F1..Fn of varied values.
  static Table matrix(const Names& samples, int n_features, const std::string& prefix = "F") {
    Names features;
    for (int f = 0; f < n_features; ++f) features.push_back(fmt::format("{}{}", prefix, f + 1));
    std::vector<double> values;
    for (std::size_t s = 0; s < samples.size(); ++s)
      for (int f = 0; f < n_features; ++f) values.push_back(std::sin(1.7 * (s + 1) * (f + 2)) + 0.1 * f * (s % 3));
    return Table::from_matrix(samples, features, values);
  }
  void write_matrix(const Table& m) const { write_table(m, path("out/Preprocess/protein_preprocess.txt")); }

  Project project() const {
    return Project("OutDir=" + path("out") + "\tMeta=" + path("info.tsv") + "\tProtein=" + path("protein.tsv") +
                   "\tLipid=" + path("lipid.tsv"));
  }
  std::string run(Names sources = {"Protein"}, const std::string& phenotype = "Status", std::int64_t k = 3) const {
    return update_feature_clustering_inter(project(), {std::move(sources), phenotype, k});
  }
  Table features() const { return read_csv(path("out/FeatureClustering/protein_preprocess_feature_clustering.txt"), {'\t', true}); }
  Table samples() const { return read_csv(path("out/FeatureClustering/protein_preprocess_sample_clustering.txt"), {'\t', false}); }
  static Names column_texts(const Table& t, const std::string& name) {
    Names out;
    for (std::size_t r = 0; r < t.n_rows(); ++r) out.push_back(t.column(name).text(r));
    return out;
  }
};

TEST_F(ClusteringRun, WritesLeafOrderClustersAndSampleOrder) {
  const std::string summary_path = run();
  // The run returns the path of the summary it wrote.
  EXPECT_EQ(summary_path, path("out/FeatureClustering/summary.txt"));
  // The run's choices, then the very files it read.
  const Table summary = read_csv(summary_path, {'\t', false});
  EXPECT_EQ(summary.columns, (Names{"Source", "Method", "BaseName", "Phenotype", "ClusterNumber", "MatrixStamp",
                                    "InfoStamp"}));
  ASSERT_EQ(summary.n_rows(), 1u);
  EXPECT_EQ(column_texts(summary, "Source"), Names{"Protein"});
  EXPECT_EQ(column_texts(summary, "Method"), Names{"Hierarchical clustering"});
  EXPECT_EQ(column_texts(summary, "BaseName"), Names{"protein_preprocess"});
  EXPECT_EQ(column_texts(summary, "Phenotype"), Names{"Status"});
  EXPECT_EQ(summary.column("ClusterNumber").ints, std::vector<std::int64_t>{3});
  // The stamps of the matrix and the information file must equal those the files have now, since
  // neither changed after the run.
  EXPECT_EQ(column_texts(summary, "MatrixStamp"),
            Names{stamp_text(*stamp_if_file(path("out/Preprocess/protein_preprocess.txt")))});
  EXPECT_EQ(column_texts(summary, "InfoStamp"), Names{stamp_text(*stamp_if_file(path("info.tsv")))});
  const Table f = features();
  // The header starts with a tab because the index column, which holds feature names, has no
  // heading.
  EXPECT_TRUE(testing::read_file(path("out/FeatureClustering/protein_preprocess_feature_clustering.txt"))
                  .starts_with("\tLeavesOriginIndex\tFeatureCluster\n"));
  ASSERT_EQ(f.n_rows(), 12u);
  std::set<std::int64_t> origins, clusters;
  for (std::size_t r = 0; r < f.n_rows(); ++r) {
    const auto origin = f.column("LeavesOriginIndex").ints[r];
    origins.insert(origin);
    clusters.insert(f.column("FeatureCluster").ints[r]);
    // The origin index is the feature's position among the clustered features. With none dropped,
    // origin 4 is F5.
    EXPECT_EQ(f.index[r], std::string("F").append(std::to_string(origin + 1)));  // no feature was dropped
  }
  EXPECT_EQ(origins.size(), 12u);
  // Twelve distinct origins with a largest of 11 means 0..11, each exactly once.
  EXPECT_EQ(*origins.rbegin(), 11);
  EXPECT_EQ(clusters, (std::set<std::int64_t>{1, 2, 3}));
  // Groups in ascending text order, S4 (no value) and X (not in the table) in none.
  const Table s = samples();
  // Five samples remain: N (S2, S3, S6), then T (S1, S5).
  EXPECT_EQ(column_texts(s, "Group"), (Names{"N", "N", "N", "T", "T"}));
  const Names ordered = column_texts(s, "Sample");
  EXPECT_EQ(std::set<std::string>(ordered.begin(), ordered.end()), (std::set<std::string>{"S1", "S2", "S3", "S5", "S6"}));
}

TEST_F(ClusteringRun, GroupTextsFollowTheColumnType) {
  run({"Protein"}, "Grade");
  // With every Grade present the labels read "1" and "2". With S3's cell empty, the table below
  // gives "1.0" and "2.0". Only S1, S2 and S4 have a value there, so three samples remain.
  EXPECT_EQ(column_texts(samples(), "Group"), (Names{"1", "1", "1", "2", "2", "2"}));
  testing::write_file(path("info.tsv"), "ID\tGrade\nS1\t1\nS2\t2\nS3\t\nS4\t2\n");
  run({"Protein"}, "Grade");
  EXPECT_EQ(column_texts(samples(), "Group"), (Names{"1.0", "2.0", "2.0"}));
}

TEST_F(ClusteringRun, LeavesOutIncompleteAndConstantFeatures) {
  Table m = matrix({"S1", "S2", "S3", "S4", "S5", "S6", "X"}, 12);
  // F3 is dropped although its only gap is in X, which is in no group.
  m.data[2].floats[6] = NAN;  // F3 missing in X, a sample outside every group
  // Rows 0..5 are S1..S6. F5 varies only in S4 and X, and both are outside every group, so over
  // the grouped samples it counts as constant and is dropped.
  for (std::size_t r = 0; r < 6; ++r) m.data[4].floats[r] = 7.0;  // F5 constant over the groups' samples
  m.data[4].floats[3] = 9.0;  // ... except S4, which has no group
  write_matrix(m);
  run();
  const Table f = features();
  const std::set<std::string> clustered(f.index.begin(), f.index.end());
  EXPECT_EQ(clustered.size(), 10u);
  EXPECT_FALSE(clustered.count("F3"));
  EXPECT_FALSE(clustered.count("F5"));
}

TEST_F(ClusteringRun, GroupOfOneAndDigitOnlyFeatureNames) {
  // Prefix "10" yields the digit-only names 101..105.
  write_matrix(matrix({"S1", "S2", "S3", "S4", "S5", "S6"}, 5, "10"));
  run({"Protein"}, "Solo", 2);
  // S1 is alone in group A, which sorts before B, so it comes first.
  EXPECT_EQ(column_texts(samples(), "Sample").front(), "S1");
  EXPECT_EQ(column_texts(samples(), "Group"), (Names{"A", "B", "B", "B", "B", "B"}));
  const std::string text = testing::read_file(path("out/FeatureClustering/protein_preprocess_feature_clustering.txt"));
  // The digit-only name 101 must start a row exactly as written.
  EXPECT_NE(text.find("\n101\t"), std::string::npos) << text;
}

// The folder is never emptied: tables of sources an earlier run clustered stay, named by no
// summary.
TEST_F(ClusteringRun, NoSourceGivesAHeaderOnlySummaryAndLeavesOldTablesUnlisted) {
  run();
  const std::string features = testing::read_file(path("out/FeatureClustering/protein_preprocess_feature_clustering.txt"));
  // An empty source list still writes a summary, with only its header.
  run({});
  EXPECT_EQ(testing::read_file(path("out/FeatureClustering/summary.txt")),
            "Source\tMethod\tBaseName\tPhenotype\tClusterNumber\tMatrixStamp\tInfoStamp\n");
  EXPECT_EQ(testing::read_file(path("out/FeatureClustering/protein_preprocess_feature_clustering.txt")), features);
}

TEST_F(ClusteringRun, RefusalsNameTheCauseAndWriteNothing) {
  run();
  const std::string before = testing::read_file(path("out/FeatureClustering/summary.txt"));
  struct Case {
    const char* name;
    std::function<void()> call;
    std::string message_part;
  };
  // F2 and F3 are missing in S1, which leaves F1 as the only complete feature, so only one feature
  // remains to cluster.
  Table two_features = matrix({"S1", "S2", "S3", "S5", "S6"}, 3);
  two_features.data[1].floats[0] = NAN;
  two_features.data[2].floats[0] = NAN;
  const std::vector<Case> cases = {
      {"no sample has a value", [&] { testing::write_file(path("info.tsv"), "ID\tStatus\nS1\t\nS2\tNA\n"); run(); },
       "No sample has a value of the phenotype 'Status' (\"Select Phenotype\")."},
      {"cluster number 0", [&] { run({"Protein"}, "Status", 0); },
       "The number of clusters (\"Select Cluster Number\") must be a whole number of at least 1."},
      {"more clusters than features", [&] { run({"Protein"}, "Status", 13); },
       "The number of clusters (\"Select Cluster Number\") is 13, more than the 12 features left to cluster in "
       "'Protein': choose at most 12."},
      {"unknown phenotype", [&] { run({"Protein"}, "Nope"); }, "'Nope' (\"Select Phenotype\")"},
      {"unknown source", [&] { run({"Protein", "Nope"}); }, "'Nope' (\"Select data source\")"},
      {"source without a matrix", [&] { run({"Lipid"}); }, "run the preprocessing first"},
      {"one feature left", [&] { write_matrix(two_features); run(); }, "1 feature(s) left to cluster"},
      // Not even the centroids of 210 features over 5 samples (106 x 5 doubles) fit in 4 KiB.
      {"beyond the memory limit",
       [&] {
         // The limit applies only inside this lambda and is restored on exit, even when the run
         // throws.
         const MemoryLimit small(4096);
         write_matrix(matrix({"S1", "S2", "S3", "S4", "S5", "S6", "X"}, 210));
         run();
       },
       path("out/Preprocess/protein_preprocess.txt") +
           ": clustering 210 features over 5 samples does not fit in the memory limit of 0.00390625 MB "
           "(--clustering-memory-mb)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases rewrite the information table or the matrix, so each case starts from the
    // fixture's files again.
    testing::write_file(path("info.tsv"), info_text);
    write_matrix(matrix({"S1", "S2", "S3", "S4", "S5", "S6", "X"}, 12));
    try {
      c.call();
      ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      // A refusal may be either an input error or a data error.
      EXPECT_TRUE(dynamic_cast<const InputError*>(&e) || dynamic_cast<const DataError*>(&e)) << e.what();
    }
    // Each refused run must leave the first run's summary byte for byte.
    EXPECT_EQ(testing::read_file(path("out/FeatureClustering/summary.txt")), before);
  }
}

}  // namespace
}  // namespace kalvora::callbacks
