/*
 * Compares the two-sample tests and the Benjamini–Hochberg adjustment with reference values from
 * the shared JSON fixture. check_cases() runs one test over every case of a fixture group and
 * compares statistic and p-value with agrees(). For the rank tests, each case also names the
 * p-value method it was computed with. The remaining tests check that the Auto rule picks a method
 * whose p-value differs from the other one, that too few values give NaN, that paired tests refuse
 * unequal lengths, and how constant groups come out.
 */
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reference_fixture.h"
#include "stats/fdr.h"
#include "stats/mann_whitney.h"
#include "stats/t_tests.h"
#include "stats/wilcoxon.h"

namespace kalvora::stats {
namespace {

using testing::agrees;
using testing::numbers;
using testing::reference;

// Maps the fixture's method name to PValueMethod; any other name gives Auto, which leaves the
// choice to the test's own rule.
PValueMethod method_named(const std::string& name) {
  if (name == "exact") return PValueMethod::Exact;
  if (name == "asymptotic") return PValueMethod::Asymptotic;
  return PValueMethod::Auto;
}

// `test` receives x, y and the whole case, so a case can carry settings such as its method; a
// group with no cases fails at once instead of passing empty.
template <typename Test>
void check_cases(const char* group, Test test) {
  ASSERT_FALSE(reference()[group].empty());
  for (const auto& c : reference()[group]) {
    SCOPED_TRACE(std::string(group) + ": " + c["name"].get<std::string>());
    const TestResult result = test(numbers(c["x"]), numbers(c["y"]), c);
    EXPECT_TRUE(agrees(result.statistic, c["statistic"].get<double>())) << "statistic";
    EXPECT_TRUE(agrees(result.p_value, c["p_value"].get<double>())) << "p-value";
  }
}

TEST(TTestsVsScipy, WelchMatchesTtestIndWithUnequalVariances) {
  check_cases("welch", [](const auto& x, const auto& y, const auto&) { return welch_t_test(x, y); });
}

TEST(TTestsVsScipy, PairedMatchesTtestRel) {
  check_cases("paired_t",
              [](const auto& x, const auto& y, const auto&) { return paired_t_test(x, y); });
}

// Auto cases check the rule as well: the reference was computed with the method the rule
// names, and the two methods give different p-values on every case.
TEST(RankTestsVsScipy, MannWhitneyMatchesMannwhitneyu) {
  check_cases("mann_whitney", [](const auto& x, const auto& y, const auto& c) {
    return mann_whitney_u(x, y, method_named(c["method"]));
  });
}

TEST(RankTestsVsScipy, SignedRankMatchesWilcoxon) {
  check_cases("signed_rank", [](const auto& x, const auto& y, const auto& c) {
    return wilcoxon_signed_rank(x, y, method_named(c["method"]));
  });
}

TEST(RankTestsVsScipy, AutoRuleDiffersFromTheOtherMethod) {
  // Guards the claim above, so an Auto case cannot pass by the other method's accident.
  for (const char* group : {"mann_whitney", "signed_rank"}) {
    for (const auto& c : reference()[group]) {
      if (!c.contains("auto_method")) continue;
      SCOPED_TRACE(c["name"].get<std::string>());
      // The method the Auto rule did not pick, for example Asymptotic when the case records exact.
      const PValueMethod other = c["auto_method"] == "exact" ? PValueMethod::Asymptotic
                                                             : PValueMethod::Exact;
      const auto x = numbers(c["x"]);
      const auto y = numbers(c["y"]);
      const double p = std::string(group) == "mann_whitney"
                           ? mann_whitney_u(x, y, other).p_value
                           : wilcoxon_signed_rank(x, y, other).p_value;
      if (c["p_value"].get<double>() == 1.0) continue;  // both methods may reach the cap
      EXPECT_FALSE(agrees(p, c["p_value"].get<double>()));
    }
  }
}

TEST(BenjaminiHochbergVsNumpy, AdjustsPresentValuesAndKeepsMissing) {
  for (const auto& c : reference()["benjamini_hochberg"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    // Missing p-values (null in the fixture, NaN here) keep their place, so q and the expected
    // values are compared index by index.
    const std::vector<double> q = benjamini_hochberg(numbers(c["p"]));
    const std::vector<double> expected = numbers(c["q"]);
    ASSERT_EQ(q.size(), expected.size());
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_TRUE(agrees(q[i], expected[i])) << i;
  }
}

TEST(TwoSampleTests, TooFewValuesGiveNoResult) {
  const std::vector<double> one{1.0};
  const std::vector<double> three{1.0, 2.0, 3.0};
  // A group of one value has no variance, so there is no p-value.
  EXPECT_TRUE(std::isnan(welch_t_test(one, three).p_value));
  EXPECT_TRUE(std::isnan(paired_t_test(one, one).p_value));
  // An empty first group yields no result rather than throwing.
  EXPECT_TRUE(std::isnan(mann_whitney_u({}, three).p_value));
  // Every difference zero: nothing left to rank.
  const TestResult zeros = wilcoxon_signed_rank(three, three);
  EXPECT_TRUE(std::isnan(zeros.statistic));
  EXPECT_TRUE(std::isnan(zeros.p_value));
}

TEST(TwoSampleTests, PairedTestsRejectUnequalLengths) {
  const std::vector<double> two{1.0, 2.0};
  const std::vector<double> three{1.0, 2.0, 3.0};
  // Paired tests throw on unequal lengths, while the unpaired tests above accept groups of any
  // sizes.
  EXPECT_THROW(paired_t_test(two, three), std::invalid_argument);
  EXPECT_THROW(wilcoxon_signed_rank(two, three), std::invalid_argument);
}

TEST(TwoSampleTests, ConstantGroupsFollowScipy) {
  // Two constant groups with different means: infinite t, p 0 (scipy's df falls back to 1).
  const std::vector<double> ones{1.0, 1.0, 1.0};
  const std::vector<double> twos{2.0, 2.0};
  const TestResult shifted = welch_t_test(twos, ones);
  EXPECT_TRUE(std::isinf(shifted.statistic));
  EXPECT_EQ(shifted.p_value, 0.0);
  // Equal constant groups have neither a difference nor any spread, and the p-value is NaN.
  EXPECT_TRUE(std::isnan(welch_t_test(ones, ones).p_value));
}

}  // namespace
}  // namespace kalvora::stats
