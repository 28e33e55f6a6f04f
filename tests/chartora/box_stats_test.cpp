#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "chartora/box_stats.h"

namespace kalvora::chartora {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<double> finite_sorted(std::vector<double> values) {
  std::erase_if(values, [](double v) { return !std::isfinite(v); });
  std::sort(values.begin(), values.end());
  return values;
}

// The "linear" quartile by its textbook definition: 1-based rank n * p + 0.5, clamped to the
// ends, interpolated between the neighbouring order statistics.
double textbook_quantile(const std::vector<double>& sorted, double p) {
  const double rank = static_cast<double>(sorted.size()) * p + 0.5;
  if (rank <= 1) return sorted.front();
  if (rank >= static_cast<double>(sorted.size())) return sorted.back();
  const auto below = static_cast<std::size_t>(std::floor(rank));
  return sorted[below - 1] + (rank - static_cast<double>(below)) * (sorted[below] - sorted[below - 1]);
}

// Whiskers end at the most extreme values within 1.5 IQR of the quartiles (the quartile itself
// when none lies between), found by scanning every value.
struct Expected {
  double q1, median, q3, lowerfence, upperfence;
  std::vector<double> low_outliers, high_outliers;
};

Expected brute_force(const std::vector<double>& values) {
  const auto sorted = finite_sorted(values);
  Expected e{};
  e.q1 = textbook_quantile(sorted, 0.25);
  e.median = textbook_quantile(sorted, 0.5);
  e.q3 = textbook_quantile(sorted, 0.75);
  const double reach = 1.5 * (e.q3 - e.q1);
  e.lowerfence = e.q1;
  e.upperfence = e.q3;
  for (double v : sorted) {
    if (v >= e.q1 - reach - 1e-12) e.lowerfence = std::min(e.lowerfence, v);
    if (v <= e.q3 + reach + 1e-12) e.upperfence = std::max(e.upperfence, v);
  }
  for (double v : sorted) {
    if (v < e.lowerfence) e.low_outliers.push_back(v);
    if (v > e.upperfence) e.high_outliers.push_back(v);
  }
  return e;
}

void expect_box_matches(std::vector<double> values, const std::string& name) {
  SCOPED_TRACE(name);
  const Expected e = brute_force(values);
  const std::size_t finite = finite_sorted(values).size();
  const std::vector<double> original = values;
  const BoxStats box = box_of(values);
  EXPECT_EQ(box.count, finite);
  EXPECT_EQ(finite_sorted(values), finite_sorted(original)) << "the finite values are kept";
  EXPECT_NEAR(box.q1, e.q1, 1e-12);
  EXPECT_NEAR(box.median, e.median, 1e-12);
  EXPECT_NEAR(box.q3, e.q3, 1e-12);
  EXPECT_DOUBLE_EQ(box.lowerfence, e.lowerfence);
  EXPECT_DOUBLE_EQ(box.upperfence, e.upperfence);
  EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + box.below), e.low_outliers);
  EXPECT_EQ(std::vector<double>(values.end() - box.above, values.end()), e.high_outliers);
}

struct BoxCase {
  const char* name;
  std::vector<double> values;
};

TEST(BoxOf, MatchesTheTextbookBoxOnSmallVectors) {
  const std::vector<BoxCase> cases{
      {"even count", {4, 1, 3, 2}},
      {"odd count", {5, 1, 4, 2, 3}},
      {"ties", {2, 2, 9, 3, 2, 3}},
      {"all equal", {7, 7, 7, 7, 7}},
      {"one value", {3.5}},
      {"two values", {10, -10}},
      {"missing and infinite values skipped", {nan, 1, inf, 2, -inf, 3, nan, 10}},
      {"outliers on both sides", {-50, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 60, -49}},
      // q1 = 2, q3 = 4: -1 and 7 lie exactly 1.5 IQR out and end the whiskers.
      {"values exactly at 1.5 IQR", {-1, 2, 2, 2, 3, 4, 4, 4, 7, -1.5, 7.5}},
      // q1 = 0.1, q3 = 0.3: 2.5 q1 - 1.5 q3 rounds to just above -0.2, yet -0.2 still ends
      // the whisker, as in plotly.js, whose search allows for rounding.
      {"value a rounding error past 1.5 IQR", {-0.2, 0.1, 0.1, 0.1, 0.2, 0.3, 0.3, 0.3}},
      // q1 = 7.5 and no value between q1 - 1.5 IQR and q1: the whisker stops at q1.
      {"whisker stops at the quartile", {0, 10, 10, 10, 10}},
  };
  for (const auto& c : cases) expect_box_matches(c.values, c.name);
}

TEST(BoxOf, MatchesTheTextbookBoxOnRandomVectorsWithTies) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> size(1, 40), value(-20, 20), tail(0, 9);
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<double> values(static_cast<std::size_t>(size(rng)));
    for (double& v : values) v = value(rng) * (tail(rng) == 0 ? 10.0 : 0.5);
    expect_box_matches(values, "trial " + std::to_string(trial));
  }
}

TEST(BoxOf, NoFiniteValueIsAnEmptyBox) {
  std::vector<double> values{nan, inf, nan};
  const BoxStats box = box_of(values);
  EXPECT_EQ(box.count, 0u);
  EXPECT_TRUE(values.empty());
}

TEST(DrawnOutliers, MostExtremeFirstFromBothSides) {
  std::vector<double> values{-30, -25, -14, 40, 45, 61};
  for (int v = 0; v <= 20; ++v) values.push_back(v);
  const BoxStats box = box_of(values);  // q1 = 3.25, q3 = 16.75
  ASSERT_EQ(box.lowerfence, -14);
  ASSERT_EQ(box.upperfence, 20);
  // The two extremes, then by distance past their fence: 45 (25), 40 (20), -25 (11).
  EXPECT_EQ(drawn_outliers(values, box, 0), (std::vector<double>{-30, 61, 45, 40, -25}));
}

TEST(DrawnOutliers, MarkersThatWouldOverlapAreDrawnOnce) {
  std::vector<double> values(40, 5.0);
  for (int i = 0; i < 6; ++i) values.push_back(100 + i * 0.01);   // 100 .. 100.05
  values.push_back(100.5);
  values.push_back(-20);
  values.push_back(-20);
  const BoxStats box = box_of(values);
  ASSERT_EQ(box.above, 7u);
  ASSERT_EQ(box.below, 2u);
  // Kept outward in: 100.5, then 100.05 and each value 0.015 or more below the last kept;
  // the second -20 would hide behind the first.
  EXPECT_EQ(drawn_outliers(values, box, 0.015), (std::vector<double>{-20, 100.5, 100.05, 100.03, 100.01}));
  EXPECT_EQ(drawn_outliers(values, box, 0).size(), 9u);
}

// The largest cap k with sum(min(count, k)) <= budget, k tried one at a time up to the
// largest count (a larger cap keeps the same points), but at least 2.
std::size_t brute_force_cap(const std::vector<std::size_t>& counts, std::size_t budget) {
  const std::size_t most = *std::max_element(counts.begin(), counts.end());
  std::size_t best = 0;
  for (std::size_t k = 0; k <= most; ++k) {
    std::size_t total = 0;
    for (std::size_t c : counts) total += std::min(c, k);
    if (total <= budget) best = k;
  }
  return std::max<std::size_t>(best, 2);
}

TEST(OutliersPerBox, LargestCapWithinTheBudget) {
  EXPECT_EQ(outliers_per_box({3, 50, 100}, 63), 30u);    // 3 + 30 + 30
  EXPECT_EQ(outliers_per_box({3, 50, 100}, 1000), 100u);  // everything fits
  EXPECT_EQ(outliers_per_box({9, 9, 9}, 3), 2u);          // never below the two extremes
  std::mt19937 rng(3);
  std::uniform_int_distribution<std::size_t> boxes(1, 12), count(0, 60), budget(0, 300);
  for (int trial = 0; trial < 500; ++trial) {
    std::vector<std::size_t> counts(boxes(rng));
    for (auto& c : counts) c = count(rng);
    const std::size_t b = budget(rng);
    const std::size_t most = *std::max_element(counts.begin(), counts.end());
    EXPECT_EQ(std::min(outliers_per_box(counts, b), most), std::min(brute_force_cap(counts, b), most))
        << "trial " << trial;
  }
}

}  // namespace
}  // namespace kalvora::chartora
