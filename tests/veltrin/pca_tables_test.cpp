// The PCA tables against scikit-learn (data/make_reference.py), and the rules around them.
#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "errors/errors.h"
#include "support/reference_data.h"
#include "table/read_csv.h"
#include "veltrin/veltrin.h"

namespace kalvora::veltrin {
namespace {

// The reference results are keyed by fixture name, for example "wide" and "tall".
const nlohmann::json& reference() { return test_reference::reference_json(); }

Table fixture(const std::string& name) {
  return read_csv(std::string(KALVORA_TEST_DATA) + "/" + name + ".txt", CsvOptions{'\t'});
}

std::vector<std::string> texts(const nlohmann::json& values) { return values.get<std::vector<std::string>>(); }

std::vector<std::string> component_names(std::size_t k) {
  std::vector<std::string> names;
  for (std::size_t i = 1; i <= k; ++i) names.push_back(fmt::format("PC{}", i));
  return names;
}

// Each value within 1e-8 of the largest magnitude of its reference column, signs included.
void expect_columns_agree(const Table& actual, const nlohmann::json& rows, const char* what) {
  // The tolerance is scaled per column by the largest reference magnitude in that column. A column
  // whose reference values are all zero must therefore match exactly.
  for (std::size_t c = 0; c < actual.n_cols(); ++c) {
    double scale = 0;
    for (const auto& row : rows) scale = std::max(scale, std::fabs(row[c].get<double>()));
    for (std::size_t r = 0; r < actual.n_rows(); ++r)
      EXPECT_NEAR(actual.data[c].number(r), rows[r][c].get<double>(), 1e-8 * scale)
          << what << " row " << actual.index[r] << ", column " << actual.columns[c];
  }
}

// The tolerance is relative to the expected value, so an expected value of zero must be matched
// exactly.
void expect_relative(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-8 * std::fabs(expected)) << what;
}

class PcaVsScikitLearn : public ::testing::TestWithParam<std::string> {};

TEST_P(PcaVsScikitLearn, TablesAgreeWithFitTransform) {
  const nlohmann::json& ref = reference()[GetParam()];
  const Table matrix = fixture(GetParam());
  const PcaTables t = pca_tables(matrix);
  const std::vector<std::string> features = texts(ref["features"]);
  // k, the number of components, is taken from the reference. Every expected index and column list
  // below is built from it.
  const std::size_t k = ref["explained_variance"].size();

  // Features with a missing or infinite value are left out, the others kept in order.
  EXPECT_EQ(t.features_left_out, matrix.n_cols() - features.size());
  EXPECT_EQ(t.components.columns, features);
  EXPECT_EQ(t.components.index, component_names(k));
  EXPECT_EQ(t.corr.index, features);
  EXPECT_EQ(t.score.index, texts(ref["samples"]));
  EXPECT_EQ(t.score.index_name, matrix.index_name);
  ASSERT_EQ(t.score.columns, component_names(k));

  expect_columns_agree(t.score, ref["scores"], "score");
  expect_columns_agree(t.corr, ref["corr"], "corr");
  // components_ is k x features: column f of our table is its column f.
  for (std::size_t f = 0; f < features.size(); ++f)
    for (std::size_t i = 0; i < k; ++i)
      EXPECT_NEAR(t.components.data[f].number(i), ref["components"][i][f].get<double>(), 1e-8) << features[f];

  ASSERT_EQ(t.variance.index, component_names(k));
  // Each expected cumulative value is the sum of the reference ratios up to and including
  // component i. It is compared with the table's running sum.
  double cumulative = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const double ratio = ref["explained_variance_ratio"][i].get<double>();
    expect_relative(t.variance.column("ExplainedVariance").number(i), ref["explained_variance"][i], "variance");
    expect_relative(t.variance.column("ExplainedVarianceRatio").number(i), ratio, "ratio");
    expect_relative(t.variance.column("CumulativeVarianceRatio").number(i), cumulative += ratio, "cumulative");
  }

  std::vector<std::string> rows = component_names(k);
  rows.push_back("Scaled");
  ASSERT_EQ(t.contribution.index, rows);
  for (std::size_t f = 0; f < features.size(); ++f) {
    const double loading = ref["components"][0][f].get<double>();
    // The first row of the contribution table is 100 times the squared PC1 loading, so a loading
    // of 0.3 gives 9. The last row, numbered k, holds the Scaled values.
    EXPECT_NEAR(t.contribution.data[f].number(0), 100 * loading * loading, 1e-6) << features[f];
    expect_relative(t.contribution.data[f].number(k), ref["scaled"][f], "Scaled " + features[f]);
  }
}

// The suite runs once per fixture, and the fixture name becomes the test name suffix.
INSTANTIATE_TEST_SUITE_P(Fixtures, PcaVsScikitLearn, ::testing::Values("wide", "tall"),
                         [](const auto& info) { return info.param; });

// The samples are labelled S1 to Sn under the index name SampleID, and the given columns are moved
// in in their given order.
Table matrix_of(std::vector<std::pair<std::string, Column>> columns, std::size_t rows) {
  Table t;
  t.index_name = "SampleID";
  for (std::size_t r = 0; r < rows; ++r) t.index.push_back(fmt::format("S{}", r + 1));
  for (auto& [name, column] : columns) t.add_column(name, std::move(column));
  return t;
}

// Whole numbers are used, text and incomplete features left out; a constant feature is used
// but has no correlation with any score.
TEST(PcaTables, FeatureKindsAndConstants) {
  // Text and Missing are the two features left out: one is not numeric, and the other has a NaN.
  // Float, Whole and Constant remain.
  const Table matrix = matrix_of({{"Float", Column::of_floats({1.5, 2.0, 0.5, 4.0, 3.0})},
                                  {"Whole", Column::of_ints({3, 1, 4, 1, 5})},
                                  {"Text", Column::of_texts({"a", "b", "c", "d", "e"})},
                                  {"Missing", Column::of_floats({1, NAN, 2, 3, 4})},
                                  {"Constant", Column::of_floats({7, 7, 7, 7, 7})}},
                                 5);
  const PcaTables t = pca_tables(matrix);
  EXPECT_EQ(t.features_left_out, 2u);
  EXPECT_EQ(t.corr.index, (std::vector<std::string>{"Float", "Whole", "Constant"}));
  // Two varying features span two directions.
  EXPECT_EQ(t.score.columns, (std::vector<std::string>{"PC1", "PC2"}));
  for (std::size_t i = 0; i < 2; ++i) {
    // Row 2 of the correlation table is Constant, the third kept feature. Its correlation with
    // each score is NaN because its values never vary.
    EXPECT_TRUE(std::isnan(t.corr.data[i].number(2))) << "constant feature";
    EXPECT_NEAR(t.contribution.column("Constant").number(i), 0.0, 1e-12);
    double total = 0;  // unit loadings: each component's contributions add up to 100
    // The sum runs over every kept feature, Constant included, for component row i.
    for (const Column& c : t.contribution.data) total += c.number(i);
    EXPECT_NEAR(total, 100.0, 1e-9);
  }
}

TEST(PcaTables, DataTooPoorIsAClearError) {
  struct Case {
    const char* name;
    Table matrix;
    const char* message;
  };
  // In the second case A has a NaN and B has an infinity, so no feature is complete. The message
  // counts both of them.
  const Case cases[] = {
      {"one sample", matrix_of({{"A", Column::of_floats({1.0})}}, 1),
       "PCA needs at least 2 samples; the matrix has 1."},
      {"no complete feature", matrix_of({{"A", Column::of_floats({1, NAN})}, {"B", Column::of_floats({INFINITY, 2})}}, 2),
       "PCA needs a feature without missing values; each of the 2 features of the matrix has a missing or non-finite "
       "value."},
      {"nothing varies", matrix_of({{"A", Column::of_floats({2, 2, 2})}, {"B", Column::of_ints({1, 1, 1})}}, 3),
       "PCA needs a feature that varies; every feature without missing values is constant."},
  };
  for (const Case& c : cases) {
    // pca_tables must throw DataError with exactly this message. A case that returns without
    // throwing is recorded as a failure.
    try {
      pca_tables(c.matrix);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const DataError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.name;
    }
  }
}

// Every feature a multiple of one pattern: one direction, so one component, whatever the cap.
TEST(PcaTables, RankDeficientDataKeepOnlyRealComponents) {
  std::vector<std::pair<std::string, Column>> columns;
  const std::vector<double> pattern{1, -2, 0.5, 3, -1, 2};
  for (int f = 1; f <= 8; ++f) {
    std::vector<double> values;
    // Feature f is f times the pattern plus f. Once each feature is centred, every feature is a
    // multiple of the same centred pattern, so the matrix has rank 1.
    for (double v : pattern) values.push_back(f * v + f);
    columns.emplace_back(fmt::format("F{}", f), Column::of_floats(values));
  }
  const PcaTables t = pca_tables(matrix_of(std::move(columns), pattern.size()));
  EXPECT_EQ(t.score.columns, std::vector<std::string>{"PC1"});
  // With one real direction, the single component carries all of the variance.
  EXPECT_NEAR(t.variance.column("ExplainedVarianceRatio").number(0), 1.0, 1e-12);
}

TEST(PcaTables, CalculateWritesTheFiveTablesWhole) {
  // The folder is named with the process id so that concurrent test runs do not share it.
  const auto folder = std::filesystem::temp_directory_path() / ("kalvora-veltrin-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const Table matrix = fixture("tall");
  const char* names[] = {"components", "score", "corr", "variance", "contribution"};
  std::vector<std::string> paths;
  for (const char* name : names) paths.push_back((folder / (std::string(name) + ".txt")).string());
  // The paths are passed in the order components, score, corr, variance, contribution, which is
  // the order of names.
  calculate_pca_tables(matrix, paths[0], paths[1], paths[2], paths[3], paths[4]);

  // The same tables are computed in memory so that each file can be compared with them.
  const PcaTables expected = pca_tables(matrix);
  const Table* tables[] = {&expected.components, &expected.score, &expected.corr, &expected.variance,
                           &expected.contribution};
  for (std::size_t i = 0; i < 5; ++i) {
    // Each file is read back as a TAB table and must match its in-memory table in labels, names
    // and every value.
    const Table back = read_csv(paths[i], CsvOptions{'\t'});
    EXPECT_EQ(back.index, tables[i]->index) << names[i];
    EXPECT_EQ(back.columns, tables[i]->columns) << names[i];
    EXPECT_EQ(back.row_major(), tables[i]->row_major()) << names[i];  // repr form round-trips exactly
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kalvora::veltrin
