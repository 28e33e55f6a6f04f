/*
 * Checks the toolkit's table helpers on small tab-separated tables parsed in memory and on a
 * reference file. It covers text columns coded as numbers, pairwise Spearman correlations over
 * complete pairs compared with stored reference values, and percent coefficients of variation over
 * chosen samples.
 */
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>

#include "table/read_csv.h"

namespace kalvora::toolkit {
namespace {

TEST(NumericInfo, KeepsNumbersAndCodesTextInSortedOrder) {
  const Table t = parse_csv(
      "Sample\tStatus\tAge\tStage\tFlag\n"
      "s1\tTumor\t61\tII\tTrue\n"
      "s2\tNormal\t45\tI\tFalse\n"
      "s3\tTumor\t\tIII\tTrue\n"
      "s4\tQC\t50\t\tFalse\n",
      {'\t', true});
  // Text columns become codes in the sorted order of their values, while index, index name and
  // column order carry over unchanged.
  const Table n = build_numeric_info_df(t);
  EXPECT_EQ(n.index, t.index);
  EXPECT_EQ(n.index_name, t.index_name);
  EXPECT_EQ(n.columns, t.columns);
  EXPECT_EQ(n.column("Status").type, ColumnType::Int);
  EXPECT_EQ(n.column("Status").ints, (std::vector<std::int64_t>{2, 0, 2, 1}));  // Normal < QC < Tumor
  EXPECT_EQ(n.column("Age").type, ColumnType::Float);  // numeric stays as read
  EXPECT_TRUE(n.column("Age").missing(2));
  EXPECT_EQ(n.column("Age").floats[0], 61.0);
  // Stage has an empty cell (s4) and is expected back as Float with that cell missing, whereas the
  // complete Status column stays Int.
  EXPECT_EQ(n.column("Stage").type, ColumnType::Float);
  EXPECT_EQ(n.column("Stage").floats[2], 2.0);  // I < II < III
  EXPECT_TRUE(n.column("Stage").missing(3));
  // False sorts before True, so False codes to 0 and True to 1.
  EXPECT_EQ(n.column("Flag").ints, (std::vector<std::int64_t>{1, 0, 1, 0}));
}

TEST(ProfileCorr, SpearmanPairwiseCompleteAsScipy) {
  std::ifstream in(std::string(KALVORA_TEST_DATA) + "/spearman_reference.json");
  const auto ref = nlohmann::json::parse(in);
  const Table corr = calc_profile_corr(parse_csv(ref["info"].get<std::string>(), {'\t', true}));
  const auto names = ref["columns"].get<std::vector<std::string>>();
  EXPECT_EQ(corr.index, names);
  EXPECT_EQ(corr.columns, names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = 0; j < names.size(); ++j) {
      const auto& want = ref["corr"][i][j];
      // The table holds columns, so entry (i, j) is read from column j at row i; a null in the
      // reference stands for a missing coefficient.
      const double got = corr.data[j].floats[i];
      if (want.is_null()) EXPECT_TRUE(std::isnan(got)) << names[i] << "/" << names[j];
      else EXPECT_NEAR(got, want.get<double>(), 1e-12) << names[i] << "/" << names[j];
    }
  }
}

TEST(ProfileCorr, FewerThanThreePairsIsMissing) {
  // Only rows x and z have both a and b, which is two pairs, so a against b is missing; a against
  // itself has three values and gives 1.
  const Table corr = calc_profile_corr(parse_csv("S\ta\tb\nx\t1\t1\ny\t2\t\nz\t3\t3\nw\t\t4\n", {'\t', true}));
  EXPECT_TRUE(std::isnan(corr.data[1].floats[0]));
  EXPECT_EQ(corr.data[0].floats[0], 1.0);
}

TEST(CvValues, PercentOfLinearValuesOverSelectedSamples) {
  // Feature A over s1, s2: 2^1 = 2 and 2^2 = 4: mean 3, sample sd sqrt(2).
  const Table m = parse_csv(
      "Sample\tA\tB\tC\n"
      "s1\t1\t3\t5\n"
      "s2\t2\t\t5\n"
      "s3\t9\t4\t7\n",
      {'\t', true});
  const auto cv = calc_cv_values(m, {"s1", "s2"});
  ASSERT_EQ(cv.size(), 3u);
  EXPECT_NEAR(cv[0], std::sqrt(2.0) / 3.0 * 100.0, 1e-12);
  // Over s1 and s2, B has only s1's value, and C is 5 and 5, giving sd 0 and so a cv of 0.
  EXPECT_TRUE(std::isnan(cv[1]));  // one present value
  EXPECT_EQ(cv[2], 0.0);
  // A selected sample absent from the index raises std::out_of_range.
  EXPECT_THROW(calc_cv_values(m, {"s1", "nope"}), std::out_of_range);
}

}  // namespace
}  // namespace kalvora::toolkit
