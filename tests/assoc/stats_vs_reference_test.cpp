// The statistics behind the association against numpy, scipy and scikit-learn.
#include <gtest/gtest.h>

#include "reference.h"
#include "stats/random_split.h"
#include "stats/roc.h"
#include "stats/spearman.h"

namespace kalvora::assoc::testing {
namespace {

// For each n the permutation drawn with seed 42 must equal numpy's. The split must put the first
// ceil(n/4) indices into the test set and the rest into the training set; for n = 10 that is 3
// test and 7 train.
TEST(LegacyPermutation, DrawsNumpysPermutationAndSplitsOffTheFirstQuarter) {
  ASSERT_FALSE(reference()["permutations"].empty());
  // The reference keys are JSON strings, so each n is parsed from its key.
  for (const auto& [n_text, expected] : reference()["permutations"].items()) {
    SCOPED_TRACE("n = " + n_text);
    const std::size_t n = std::stoul(n_text);
    const auto order = expected.get<std::vector<std::size_t>>();
    EXPECT_EQ(stats::legacy_permutation(n, 42), order);
    const stats::TrainTestSplit split = stats::train_test_split(n, 42);
    const std::size_t n_test = static_cast<std::size_t>(std::ceil(n / 4.0));
    EXPECT_EQ(split.test, std::vector<std::size_t>(order.begin(), order.begin() + n_test));
    EXPECT_EQ(split.train, std::vector<std::size_t>(order.begin() + n_test, order.end()));
  }
}

TEST(Spearman, MatchesSpearmanr) {
  ASSERT_FALSE(reference()["spearman"].empty());
  for (const auto& c : reference()["spearman"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    // Both the statistic and the p-value are checked with the default tolerance of agrees.
    const stats::TestResult r = stats::spearman(numbers(c["x"]), numbers(c["y"]));
    EXPECT_TRUE(agrees(r.statistic, number(c["correlation"])));
    EXPECT_TRUE(agrees(r.p_value, number(c["p_value"])));
  }
}

// A constant side on either argument, or a single pair, gives NaN rather than a number.
TEST(Spearman, ConstantSideOrTooFewPairsHasNoCorrelation) {
  const std::vector<double> constant{2, 2, 2, 2}, rising{1, 2, 3, 4};
  EXPECT_TRUE(std::isnan(stats::spearman(constant, rising).statistic));
  EXPECT_TRUE(std::isnan(stats::spearman(rising, constant).p_value));
  EXPECT_TRUE(std::isnan(stats::spearman(std::vector<double>{1}, std::vector<double>{2}).statistic));
}

TEST(RocCurve, MatchesRocCurveAndRocAucScore) {
  ASSERT_FALSE(reference()["roc"].empty());
  for (const auto& c : reference()["roc"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    std::vector<char> positive;
    // Only a label equal to 1 counts as positive; every other label is negative.
    for (double label : numbers(c["labels"])) positive.push_back(label == 1);
    const stats::RocCurve curve = stats::roc_curve(positive, numbers(c["scores"]));
    EXPECT_TRUE(all_agree(curve.fpr, numbers(c["fpr"]), 1e-15));
    EXPECT_TRUE(all_agree(curve.tpr, numbers(c["tpr"]), 1e-15));
    EXPECT_TRUE(all_agree(curve.thresholds, numbers(c["thresholds"]), 1e-15));
    // The AUC is computed from the curve just checked and compared within a relative tolerance of
    // 1e-14.
    EXPECT_TRUE(agrees(stats::area_under_curve(curve), number(c["auc"]), 1e-14));
  }
}

}  // namespace
}  // namespace kalvora::assoc::testing
