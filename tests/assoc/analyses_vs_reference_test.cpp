// Both analyses against the same loops run with scipy and scikit-learn (data/make_reference.py):
// feature by feature on the logistic cases, then whole tables over a matrix with missing values.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assoc/assoc.h"
#include "reference.h"

namespace kalvora::assoc::testing {
namespace {

// The curve of one row against the reference: FPR, TPR and AUC as scikit-learn's default fit
// gives them, the thresholds as the model's optimum gives them (see make_reference.py).
void expect_curve(const Table& table, std::size_t row, const json& expected) {
  // The FPR, TPR and Thresholds cells are comma-joined texts, split back into numbers here. The
  // thresholds are held to a relative tolerance of 1e-9, far looser than the 1e-15 of the curve
  // points and the 1e-14 of the AUC.
  EXPECT_TRUE(agrees(table.column("AUC").number(row), number(expected["auc"]), 1e-14));
  EXPECT_TRUE(all_agree(split_numbers(table.column("FPR").text(row)), numbers(expected["fpr"]), 1e-15));
  EXPECT_TRUE(all_agree(split_numbers(table.column("TPR").text(row)), numbers(expected["tpr"]), 1e-15));
  EXPECT_TRUE(all_agree(split_numbers(table.column("Thresholds").text(row)), numbers(expected["optimum_thresholds"]),
                        1e-9));
}

TEST(LogisticVsScikitLearn, EachCaseGivesTheReferenceCurveOrNoRow) {
  // Without this guard an empty reference would let the loop pass without checking anything.
  ASSERT_FALSE(reference()["logistic"].empty());
  for (const auto& c : reference()["logistic"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::vector<double> x = numbers(c["x"]);
    std::vector<std::string> samples;
    // Samples are named s0, s1 and so on, and data and info share this index so each value meets
    // its own label.
    for (std::size_t i = 0; i < x.size(); ++i) samples.push_back(fmt::format("s{}", i));
    Table data, info;
    data.index = info.index = samples;
    data.add_column("f", Column::of_floats(x));
    info.add_column("Class", Column::of_floats(numbers(c["labels"])));
    const Table table = phenotype_feature_logistic(data, samples, {"f"}, info, "Class");
    // A null expectation means the analysis must give no row for this case at all.
    if (c["expected"].is_null()) {
      EXPECT_EQ(table.n_rows(), 0u);
      continue;
    }
    // Asserted rather than expected so that reading row 0 below never runs on an empty table.
    ASSERT_EQ(table.n_rows(), 1u);
    expect_curve(table, 0, c["expected"]);
  }
}

class TablesVsReference : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so ref must stay first: every later member reads
  // from it.
  const json& ref = reference()["tables"];
  const std::vector<std::string> samples = ref["samples"].get<std::vector<std::string>>();
  const std::vector<std::string> chosen = ref["chosen"].get<std::vector<std::string>>();
  const std::vector<std::string> features = ref["features"].get<std::vector<std::string>>();
  // The matrix columns are added in the reference's feature order, and the info columns in its
  // info_columns order.
  const Table data = table_of(samples, ref["matrix"], features);
  const Table info = table_of(samples, ref["info"], ref["info_columns"].get<std::vector<std::string>>());
};

TEST_F(TablesVsReference, CorrelationRowsAndValues) {
  ASSERT_FALSE(ref["tables"].empty());
  for (const auto& expected : ref["tables"]) {
    const std::string phenotype = expected["phenotype"];
    SCOPED_TRACE(phenotype);
    const Table table = phenotype_feature_correlation(data, chosen, features, info, phenotype);
    // Each expected row is an array whose element 0 is the feature, 2 the correlation and 3 the
    // p-value; rows are compared in table order.
    ASSERT_EQ(table.n_rows(), expected["correlation"].size());
    for (std::size_t row = 0; row < table.n_rows(); ++row) {
      const json& want = expected["correlation"][row];
      EXPECT_EQ(table.column("Feature").text(row), want[0].get<std::string>());
      EXPECT_EQ(table.column("Phenotype").text(row), phenotype);
      EXPECT_TRUE(agrees(table.column("Correlation").number(row), number(want[2])));
      EXPECT_TRUE(agrees(table.column("P-value").number(row), number(want[3])));
    }
  }
}

TEST_F(TablesVsReference, LogisticRowsAndCurves) {
  std::size_t rows_seen = 0;
  for (const auto& expected : ref["tables"]) {
    const std::string phenotype = expected["phenotype"];
    SCOPED_TRACE(phenotype);
    const Table table = phenotype_feature_logistic(data, chosen, features, info, phenotype);
    ASSERT_EQ(table.n_rows(), expected["logistic"].size());
    for (std::size_t row = 0; row < table.n_rows(); ++row, ++rows_seen) {
      const json& want = expected["logistic"][row];
      SCOPED_TRACE(want[0].get<std::string>());
      EXPECT_EQ(table.column("Feature").text(row), want[0].get<std::string>());
      EXPECT_EQ(table.column("Phenotype").text(row), phenotype);
      // Element 2 of a logistic row is the curve object that expect_curve reads.
      expect_curve(table, row, want[2]);
    }
  }
  // Some phenotypes may give no logistic row, so this count makes sure enough curves were compared
  // across all of them.
  EXPECT_GE(rows_seen, 10u);
}

}  // namespace
}  // namespace kalvora::assoc::testing
