// Stored distances: scipy's in double (one half of the matrix or both), and the estimates kept in single precision within their
// stated error, also where the product form cancels (close and repeated observations).
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "stats/pair_distances.h"

namespace kalvora::stats::detail {
namespace {

TEST(PairDistances, EstimatesStayWithinTheirErrorAlsoForCloseAndRepeatedRows) {
  const std::size_t rows = 260, cols = 150;
  std::mt19937_64 rng(11);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> values(rows * cols);
  for (double& v : values) v = 3.0 + normal(rng);  // an offset, so |u|^2 dwarfs close distances
  for (std::size_t k = 0; k < cols; ++k) {
    values[1 * cols + k] = values[0 * cols + k];                      // a repeated row
    values[3 * cols + k] = values[2 * cols + k] + 1e-9 * normal(rng);  // a very close one
    values[5 * cols + k] = values[4 * cols + k] + 1e-4 * normal(rng);
  }
  const RowMatrix x{values, rows, cols};
  Triangle<double> exact(rows);
  Square<double> square(rows);
  Triangle<float> estimated(rows);
  std::vector<Scan> first_exact, first_square, first_estimated;
  ASSERT_TRUE(euclidean_distances(x, exact, first_exact));
  ASSERT_TRUE(euclidean_distances(x, square, first_square));
  ASSERT_TRUE(estimated_distances(x, estimated, first_estimated));
  EXPECT_EQ(estimated.get(0, 1), 0.0f);
  double worst = 0.0;
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(rows); ++i)
    for (std::int64_t j = i + 1; j < static_cast<std::int64_t>(rows); ++j) {
      ASSERT_EQ(square.get(i, j), exact.get(i, j)) << i << " " << j;
      ASSERT_EQ(square.get(j, i), exact.get(i, j)) << i << " " << j;
      if (exact.get(i, j) > 0) worst = std::max(worst, std::fabs(estimated.get(i, j) - exact.get(i, j)) / exact.get(i, j));
    }
  EXPECT_LE(worst, estimate_error + 0x1p-24);
  // Each row's first neighbours gathered on the way are those a scan of the stored values finds.
  for (std::int64_t i : {0, 3, 4, 100, 259}) {
    Scan scan_exact, scan_estimated;
    for (std::int64_t j = 0; j < static_cast<std::int64_t>(rows); ++j) {
      if (j == i) continue;
      scan_exact.add({exact.get(i, j), j});
      scan_estimated.add({estimated.get(i, j), j});
    }
    for (std::size_t k = 0; k <= kept_neighbours; ++k) {
      EXPECT_EQ(first_exact[i].first[k].index, scan_exact.first[k].index) << i << " " << k;
      EXPECT_EQ(first_square[i].first[k].index, scan_exact.first[k].index) << i << " " << k;
      EXPECT_EQ(first_estimated[i].first[k].index, scan_estimated.first[k].index) << i << " " << k;
    }
  }
  EXPECT_EQ(first_exact[4].first[0].index, 5);
}

}  // namespace
}  // namespace kalvora::stats::detail
