// Thinning a large scatter to the points that draw distinctly.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "chartora/distinct_points.h"

namespace kalvora::chartora {
namespace {

TEST(DistinctPoints, SmallScattersStayWhole) {
  const std::vector<double> x{0, 0, 0}, y{1, 1, 1};
  EXPECT_EQ(distinct_points(x, y), (std::vector<std::size_t>{0, 1, 2}));
}

// 20,000 features of one sample size lie on one curve: -log10(p) is a function of r.
TEST(DistinctPoints, ALargeScatterKeepsOnePointPerCellInInputOrder) {
  std::vector<double> x, y;
  for (int i = 0; i < 20000; ++i) {
    x.push_back(std::sin(i * 0.37));
    y.push_back(10 * x.back() * x.back());
  }
  x.push_back(0.5);
  y.push_back(std::numeric_limits<double>::infinity());  // a p-value of 0
  const std::vector<std::size_t> kept = distinct_points(x, y, 2000, 600);
  EXPECT_LT(kept.size(), 2000u);
  EXPECT_GT(kept.size(), 600u);  // the curve crosses at least one cell per column
  EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
  EXPECT_EQ(kept.front(), 0u);
  EXPECT_EQ(kept.back(), 20000u);
  // Every dropped point shares its cell (1/600 of each range) with a kept one.
  for (std::size_t i = 0; i < 20000; i += 997) {
    bool near = false;
    for (std::size_t k : kept) near = near || (std::abs(x[k] - x[i]) <= 2.0 / 600 && std::abs(y[k] - y[i]) <= 10.0 / 600);
    EXPECT_TRUE(near) << i;
  }
}

}  // namespace
}  // namespace kalvora::chartora
