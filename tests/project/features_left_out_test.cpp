// Why each feature an analysis did not use was left out, counted from the matrix, the features
// used and the samples chosen.
#include "callbacks/project/features_left_out.h"

#include <limits>

#include <gtest/gtest.h>

namespace kalvora::callbacks {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Rows s1..s4, the analysis choosing s1..s3. Used: A. Missing in a sample, chosen or not: B, C.
// Infinite in a chosen sample: D, and E, equal in the others. Infinite in s4 alone, and equal in
// the chosen samples: F. Equal in the chosen samples: G.
TEST(FeaturesLeftOut, EachFeatureCountedForItsOwnReason) {
  const Table matrix = Table::from_matrix({"s1", "s2", "s3", "s4"}, {"A", "B", "C", "D", "E", "F", "G"},
                                          {1, 1, 1, 1, 1, 1, 1,    //
                                           2, nan, 2, 2, 1, 1, 1,  //
                                           3, 3, 3, -inf, inf, 1, 1,  //
                                           4, 4, nan, 4, 1, inf, 2});
  const FeaturesUsed count = features_used(matrix, {"A"}, {0, 1, 2});
  EXPECT_EQ(count.used, 1u);
  EXPECT_EQ(count.total, 7u);
  EXPECT_EQ(count.missing, 2u);
  EXPECT_EQ(count.non_finite, 2u);
  EXPECT_EQ(count.other, 2u);
  const FeatureUse use{"Clustering", "_feature_clustering.txt", "_sample_clustering.txt", "being equal in every chosen sample"};
  EXPECT_EQ(left_out_line(use, "Protein", count),
            "Clustering of 'Protein': 1 of the matrix's 7 features used; left out: 2 for a missing value in some "
            "sample, 2 for a value that is not a finite number, 2 for being equal in every chosen sample. An "
            "imputation (\"4. Imputation\", then \"Refresh Preprocess\") fills the missing values and keeps those "
            "features.");
  EXPECT_EQ(left_out_line(use, "Protein", {7, 7}), std::nullopt);
}

}  // namespace
}  // namespace kalvora::callbacks
