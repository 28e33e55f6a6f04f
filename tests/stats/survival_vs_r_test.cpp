/*
 * Checks the Kaplan–Meier estimate and the log-rank test against R reference values read from a
 * JSON fixture. Each kaplan_meier case is compared row by row with survfit's times, counts,
 * survival and band, after one extra leading row for the start of follow-up. The log_rank cases
 * name two of those samples, which sample() looks up. Further tests cover the band left out unless
 * asked for, rejected inputs, a published chi-square and zero-variance cases.
 */
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "reference_fixture.h"
#include "stats/kaplan_meier.h"
#include "stats/log_rank.h"

namespace kalvora::stats {
namespace {

using testing::agrees;
using testing::numbers;

// R's survfit and survdiff values of data/survival_reference.json (made by
// data/make_survival_reference.R).
const nlohmann::json& r_reference() { return test_reference::reference_json("survival_reference.json"); }

// Event flags as 0 or 1, any nonzero number in the fixture counting as an event.
std::vector<char> flags(const nlohmann::json& values) {
  std::vector<char> out;
  for (const auto& v : values) out.push_back(v.get<int>() != 0);
  return out;
}

// The kaplan_meier case with this name, as the log_rank cases refer to their groups; a name with
// no case throws std::out_of_range.
const nlohmann::json& sample(const std::string& name) {
  for (const auto& c : r_reference()["kaplan_meier"]) {
    if (c["name"] == name) return c;
  }
  throw std::out_of_range(name);
}

TEST(KaplanMeierVsR, EstimatesCountsAndLogLogBandMatchSurvfit) {
  ASSERT_FALSE(r_reference()["kaplan_meier"].empty());
  for (const auto& c : r_reference()["kaplan_meier"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto durations = numbers(c["time"]);
    // The third argument asks for the confidence band; without it lower and upper stay empty, as
    // the next test checks.
    const KaplanMeier km = kaplan_meier(durations, flags(c["event"]), true);
    const auto time = numbers(c["km_time"]);
    ASSERT_EQ(km.time.size(), time.size() + 1);

    // The start of follow-up comes first, before anything has happened.
    EXPECT_EQ(km.time[0], std::min(0.0, time[0]));
    EXPECT_EQ(km.survival[0], 1.0);
    // Everyone is at risk at the start, so row 0 counts the whole sample.
    EXPECT_EQ(km.at_risk[0], durations.size());
    EXPECT_EQ(km.lower[0], 1.0);
    EXPECT_EQ(km.upper[0], 1.0);

    const auto survival = numbers(c["survival"]);
    const auto lower = numbers(c["lower"]);
    const auto upper = numbers(c["upper"]);
    for (std::size_t r = 0; r < time.size(); ++r) {
      SCOPED_TRACE("time " + std::to_string(time[r]));
      // R's row r is this estimate's row r + 1, the leading row shifting every index by one.
      const std::size_t row = r + 1;
      EXPECT_EQ(km.time[row], time[r]);
      EXPECT_EQ(km.at_risk[row], c["n_risk"][r].get<std::size_t>());
      EXPECT_EQ(km.events[row], c["n_event"][r].get<std::size_t>());
      EXPECT_EQ(km.censored[row], c["n_censor"][r].get<std::size_t>());
      EXPECT_TRUE(agrees(km.survival[row], survival[r]));
      if (survival[r] == 1.0) {  // R leaves the band out where nothing has happened yet
        EXPECT_EQ(km.lower[row], 1.0);
        EXPECT_EQ(km.upper[row], 1.0);
      } else {
        EXPECT_TRUE(agrees(km.lower[row], lower[r])) << "lower";
        EXPECT_TRUE(agrees(km.upper[row], upper[r])) << "upper";
      }
    }
  }
}

TEST(KaplanMeierVsR, BandOnlyWhenAskedAndInputsChecked) {
  const auto& c = sample("ties");
  const KaplanMeier km = kaplan_meier(numbers(c["time"]), flags(c["event"]));
  EXPECT_TRUE(km.lower.empty());
  EXPECT_TRUE(km.upper.empty());
  const std::vector<double> two{1, 2};
  const std::vector<char> one{1};
  // Durations and flags of different lengths throw, as does an infinite duration below.
  EXPECT_THROW(kaplan_meier(two, one), std::invalid_argument);
  const std::vector<double> infinite{1, INFINITY};
  EXPECT_THROW(kaplan_meier(infinite, std::vector<char>{1, 1}), std::invalid_argument);
}

TEST(LogRankVsR, ChiSquareAndPValueMatchSurvdiff) {
  ASSERT_FALSE(r_reference()["log_rank"].empty());
  for (const auto& c : r_reference()["log_rank"]) {
    const auto& a = sample(c["a"]);
    const auto& b = sample(c["b"]);
    SCOPED_TRACE(c["a"].get<std::string>() + " vs " + c["b"].get<std::string>());
    const auto ta = numbers(a["time"]), tb = numbers(b["time"]);
    const auto ea = flags(a["event"]), eb = flags(b["event"]);
    const TestResult ab = log_rank_test(ta, ea, tb, eb);
    EXPECT_TRUE(agrees(ab.statistic, c["chisq"].get<double>())) << "chi-square";
    EXPECT_TRUE(agrees(ab.p_value, c["p_value"].get<double>())) << "p-value";
    // Swapping the groups must leave the chi-square unchanged; only the statistic is compared this
    // way round.
    const TestResult ba = log_rank_test(tb, eb, ta, ea);
    EXPECT_TRUE(agrees(ba.statistic, ab.statistic)) << "the order of the groups changes nothing";
  }
}

TEST(LogRankVsR, FreireichChiSquareAsPublished) {
  const auto& a = sample("freireich_a");
  const auto& b = sample("freireich_b");
  const TestResult result = log_rank_test(numbers(a["time"]), flags(a["event"]), numbers(b["time"]), flags(b["event"]));
  // Checked with a fixed tolerance against the published value rather than through agrees().
  EXPECT_NEAR(result.statistic, 16.79294, 5e-6);
}

TEST(LogRank, ZeroVarianceGivesPOne) {
  struct Case {
    const char* name;
    std::vector<double> ta;
    std::vector<char> ea;
    std::vector<double> tb;
    std::vector<char> eb;
  };
  // In each case no death count can vary between the groups: nobody dies, only one group is still
  // at risk when deaths happen, or both subjects at risk at time 3 die.
  const std::vector<Case> cases{
      {"no death at all", {1, 2, 3}, {0, 0, 0}, {1.5, 4}, {0, 0}},
      {"deaths only after the other group has left", {1, 2}, {0, 0}, {5, 6}, {1, 1}},
      {"every subject at risk dies at once", {3}, {1}, {3}, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TestResult result = log_rank_test(c.ta, c.ea, c.tb, c.eb);
    EXPECT_EQ(result.statistic, 0.0);
    EXPECT_EQ(result.p_value, 1.0);
  }
}

}  // namespace
}  // namespace kalvora::stats
