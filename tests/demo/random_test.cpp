// The demo's own draws: right distributions, and the same stream for the same seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "demo/random.h"

namespace kalvora::demo {
namespace {

// Over 200000 draws, the mean, second moment and fourth moment of a standard normal should be near
// 0, 1 and 3. About 4.55% of draws should lie more than 2 from zero. A non-finite draw stops the
// test at once.
TEST(DemoRandom, NormalDrawsHaveStandardMoments) {
  Random random(11);
  const int n = 200000;
  double sum = 0, squares = 0, fourth = 0;
  int beyond_two = 0;
  for (int i = 0; i < n; ++i) {
    const double z = random.normal();
    ASSERT_TRUE(std::isfinite(z));
    sum += z;
    squares += z * z;
    fourth += z * z * z * z;
    beyond_two += std::abs(z) > 2.0;
  }
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(squares / n, 1.0, 0.02);
  EXPECT_NEAR(fourth / n, 3.0, 0.1);
  EXPECT_NEAR(double(beyond_two) / n, 0.0455, 0.003);
}

// With 70000 draws of below(7), each of the seven values expects 10000 hits. The tolerance of 400
// is about four binomial standard deviations: sqrt(70000 · 1/7 · 6/7) ≈ 92.6.
TEST(DemoRandom, UniformAndIntegerDrawsCoverTheirRange) {
  Random random(12);
  std::vector<int> counts(7, 0);
  for (int i = 0; i < 70000; ++i) {
    const double u = random.uniform();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
    const std::size_t k = random.below(7);
    ASSERT_LT(k, 7u);
    ++counts[k];
  }
  for (int count : counts) EXPECT_NEAR(count, 10000, 400);
  // below(1) has exactly one allowed result, so it must return 0.
  EXPECT_EQ(random.below(1), 0u);
}

// Two generators seeded alike must shuffle identically, and a different seed must not. Sorting the
// shuffled values back to 0..49 shows that shuffle only reorders them.
TEST(DemoRandom, SameSeedSameStreamAndShuffleKeepsTheValues) {
  Random a(7), b(7), c(8);
  std::vector<int> first(50), second(50), third(50);
  std::iota(first.begin(), first.end(), 0);
  second = third = first;
  a.shuffle(first);
  b.shuffle(second);
  c.shuffle(third);
  EXPECT_EQ(first, second);
  EXPECT_NE(first, third);
  std::sort(first.begin(), first.end());
  std::vector<int> expected(50);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(first, expected);
  // After the same calls, the two equally seeded generators stay in step on later draws.
  EXPECT_EQ(a.normal(), b.normal());
}

}  // namespace
}  // namespace kalvora::demo
