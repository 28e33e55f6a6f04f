/*
 * Tests the two-group differential statistics. compare_two_groups takes a features-by-samples
 * table and compare_sample_groups takes a samples-by-features table. For every method, each
 * function is checked against stored reference results in both layouts. The reference matrix,
 * sample lists, cut-offs and expected columns come from a shared JSON loaded through the test
 * support. Further tests cover integer input columns, argument validation, how significance_class
 * labels a feature from its FDR and fold change, and which method names count as paired.
 */
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "diff/diff.h"
#include "support/reference_data.h"

namespace kalvora::diff {
namespace {

using test_reference::agrees;

const nlohmann::json& reference() { return test_reference::reference_json(); }

double number(const nlohmann::json& v) { return test_reference::reference_number(v); }

// Each JSON row of "matrix" is one feature. The rows are flattened in order into the values for
// from_matrix, indexed by the reference features.
Table reference_matrix() {
  const auto& r = reference();
  std::vector<double> values;
  for (const auto& row : r["matrix"])
    for (const auto& v : row) values.push_back(number(v));
  return Table::from_matrix(r["features"].get<std::vector<std::string>>(),
                            r["samples"].get<std::vector<std::string>>(), values);
}

// Both shapes: features in rows, and samples in rows as matrices are stored (read in place).
TEST(CompareTwoGroups, AgreesWithScipyForEveryMethodInEitherShape) {
  const auto& r = reference();
  const Table matrix = reference_matrix();
  // The transposed copy puts samples in rows, the layout compare_sample_groups reads.
  const Table samples_by_features = matrix.transposed();
  const auto target = r["target"].get<std::vector<std::string>>();
  const auto ref = r["reference"].get<std::vector<std::string>>();
  const std::vector<std::string> numeric_columns{"TargetMedian", "RefMedian", "Log2FC(median)",
                                                 "Statistic",    "P-value",   "FDR",
                                                 "-Log10(FDR)"};
  for (const auto& [method, expected] : r["results"].items()) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(method + (in_place ? " samples by features" : " features by samples"));
      const Table out = in_place ? compare_sample_groups(samples_by_features, target, ref, method,
                                                         r["fdr_cutoff"], r["log2fc_cutoff"])
                                 : compare_two_groups(matrix, target, ref, method, r["fdr_cutoff"],
                                                      r["log2fc_cutoff"]);
      EXPECT_EQ(out.index_name, "Feature");
      // Output rows keep the input's feature order, whichever layout was passed.
      EXPECT_EQ(out.index, matrix.index);
      std::vector<std::string> columns = numeric_columns;
      columns.push_back("Significance");
      EXPECT_EQ(out.columns, columns);
      // The seven numeric columns are compared through agrees. The Significance labels below must
      // match exactly.
      for (const std::string& name : numeric_columns)
        for (std::size_t f = 0; f < out.n_rows(); ++f)
          EXPECT_TRUE(agrees(out.column(name).number(f), number(expected[name][f])))
              << name << " of " << out.index[f];
      for (std::size_t f = 0; f < out.n_rows(); ++f)
        EXPECT_EQ(out.column("Significance").text(f), expected["Significance"][f]) << out.index[f];
    }
  }
}

TEST(CompareTwoGroups, ReadsIntegerColumnsAndKeepsFeatureOrder) {
  Table matrix;
  // The index is deliberately unsorted, to show that the output is not reordered.
  matrix.index = {"z", "a", "m"};
  matrix.add_column("t1", Column::of_ints({5, 1, 9}));
  matrix.add_column("t2", Column::of_ints({7, 2, 9}));
  matrix.add_column("r1", Column::of_floats({1.0, 2.0, 3.0}));
  matrix.add_column("r2", Column::of_floats({2.0, 3.0, 4.0}));
  // Worked numbers. Target medians: z (5,7) → 6, a (1,2) → 1.5, m (9,9) → 9. Reference medians are
  // 1.5, 2.5 and 3.5. Log2FC(median) is their difference: 4.5, -1.0 and 5.5.
  const Table out =
      compare_two_groups(matrix, {"t1", "t2"}, {"r1", "r2"}, t_test_unpaired, 0.05, 1.0);
  EXPECT_EQ(out.index, matrix.index);
  EXPECT_EQ(out.column("TargetMedian").numbers(), (std::vector<double>{6.0, 1.5, 9.0}));
  EXPECT_EQ(out.column("Log2FC(median)").numbers(), (std::vector<double>{4.5, -1.0, 5.5}));
}

TEST(CompareTwoGroups, RejectsBadArguments) {
  const Table matrix = reference_matrix();
  const std::vector<std::string> two{"T1", "T2"};
  const std::vector<std::string> three{"R1", "R2", "R3"};
  // "T-test" names no design, so it is not a known method.
  EXPECT_THROW(compare_two_groups(matrix, two, three, "T-test", 0.05, 1.0),
               std::invalid_argument);
  // A paired method is rejected here, where the target has two samples and the reference three.
  EXPECT_THROW(compare_two_groups(matrix, two, three, t_test_paired, 0.05, 1.0),
               std::invalid_argument);
  // A NaN FDR cut-off is rejected before any test runs.
  EXPECT_THROW(compare_two_groups(matrix, two, three, t_test_unpaired, std::nan(""), 1.0),
               std::invalid_argument);
  // An unknown sample id raises out_of_range, not invalid_argument.
  EXPECT_THROW(compare_two_groups(matrix, {"T1", "X9"}, three, t_test_unpaired, 0.05, 1.0),
               std::out_of_range);
}

TEST(SignificanceClass, SplitsByFdrAndFoldChange) {
  struct Case {
    double fdr, log2fc, fdr_cutoff, log2fc_cutoff;
    const char* expected;
  };
  const double nan = std::nan("");
  // An FDR equal to its cut-off, or NaN, gives "". A zero or NaN fold change gives "" even with
  // cut-off 0. Otherwise |log2fc| ≥ cut-off gives S-U or S-D by sign (1.0 and -1.0 reach it), and
  // below it gives U or D (0.5 and -0.99).
  const std::vector<Case> cases{
      {0.01, 1.0, 0.05, 1.0, "S-U"},   {0.01, 0.5, 0.05, 1.0, "U"},
      {0.01, -1.0, 0.05, 1.0, "S-D"},  {0.01, -0.99, 0.05, 1.0, "D"},
      {0.05, 3.0, 0.05, 1.0, ""},      {nan, 3.0, 0.05, 1.0, ""},
      {0.01, 0.0, 0.05, 1.0, ""},      {0.01, 0.0, 0.05, 0.0, ""},
      {0.01, 0.2, 0.05, 0.0, "S-U"},   {0.01, nan, 0.05, 1.0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(significance_class(c.fdr, c.log2fc, c.fdr_cutoff, c.log2fc_cutoff), c.expected)
        << c.fdr << " " << c.log2fc << " " << c.log2fc_cutoff;
}

TEST(MethodNames, OnlyPairedNamesArePaired) {
  EXPECT_TRUE(is_paired_method(t_test_paired));
  EXPECT_TRUE(is_paired_method(wilcoxon_paired));
  EXPECT_FALSE(is_paired_method(t_test_unpaired));
  EXPECT_FALSE(is_paired_method(wilcoxon_unpaired));
  // Names are matched exactly, so the lower-case "t-test(paired)" is unknown.
  EXPECT_FALSE(is_known_method("t-test(paired)"));
}

}  // namespace
}  // namespace kalvora::diff
