/*
 * Checks the rank and summary helpers against hand-worked cases: average ranks with their tie
 * term, the marked rank sum of the same values, the median that skips NaN, and the sample variance
 * of values far from zero.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "stats/ranks.h"
#include "stats/summary.h"

namespace kalvora::stats {
namespace {

const double nan = std::nan("");

TEST(AverageRanks, TiedValuesShareTheMeanOfTheirRanks) {
  struct Case {
    std::vector<double> values, ranks;
    double tie_term;
  };
  // Expected tie terms are the sum of t³ − t over each group of t equal values: {1, 2, 2, 3} has
  // one pair, 8 − 2 = 6, and four fives give 64 − 4 = 60.
  const std::vector<Case> cases{
      {{}, {}, 0.0},
      {{3.0, 1.0, 2.0}, {3.0, 1.0, 2.0}, 0.0},
      {{1.0, 2.0, 2.0, 3.0}, {1.0, 2.5, 2.5, 4.0}, 6.0},
      {{5.0, 5.0, 5.0, -1.0, 5.0}, {3.5, 3.5, 3.5, 1.0, 3.5}, 60.0},
      {{2.0, 1.0, 2.0, 1.0, 0.5}, {4.5, 2.5, 4.5, 2.5, 1.0}, 12.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(average_ranks(c.values), c.ranks);
    EXPECT_EQ(tie_term(c.values), c.tie_term);
    EXPECT_EQ(has_ties(c.values), c.tie_term > 0);
    if (c.values.empty()) continue;
    // The rank tests' one-sort path: marking the first value gives its rank back.
    std::vector<std::pair<double, bool>> marked;
    for (std::size_t i = 0; i < c.values.size(); ++i) marked.emplace_back(c.values[i], i == 0);
    const MarkedRankSum sum = marked_rank_sum(marked);
    EXPECT_EQ(sum.marked, c.ranks[0]);
    EXPECT_EQ(sum.tie_term, c.tie_term);
  }
}

TEST(MedianOfPresent, SkipsMissingValuesAndAveragesTheMiddlePair) {
  struct Case {
    std::vector<double> values;
    double median;
  };
  const std::vector<Case> cases{
      {{3.0, 1.0, 2.0}, 2.0},
      {{4.0, 1.0, 3.0, 2.0}, 2.5},
      {{nan, 7.0, nan, 1.0}, 4.0},
      {{nan, -2.5}, -2.5},
  };
  // The third case keeps only 1 and 7, whose mean is 4.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(median_of_present(c.values), c.median);
  EXPECT_TRUE(std::isnan(median_of_present(std::vector<double>{nan, nan})));
  EXPECT_TRUE(std::isnan(median_of_present(std::vector<double>{})));
}

TEST(SampleVariance, KeepsPrecisionForLargeOffsets) {
  // The one-pass formula loses every digit here.
  const std::vector<double> values{1e9 + 1.0, 1e9 + 2.0, 1e9 + 3.0};
  // Deviations from the mean 1e9 + 2 are −1, 0 and 1, so the squares sum to 2, over n − 1 = 2.
  EXPECT_DOUBLE_EQ(sample_variance(values), 1.0);
  // A single value leaves n − 1 = 0, and the result is NaN.
  EXPECT_TRUE(std::isnan(sample_variance(std::vector<double>{1.0})));
}

}  // namespace
}  // namespace kalvora::stats
