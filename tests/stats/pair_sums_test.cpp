// The blocked pair sums give every pair's sum bit for bit as one scalar loop adds it (scipy's
// order), whatever the shape: blocks and passes that end early, fewer rows than a tile.
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "stats/pair_sums.h"

namespace kalvora::stats::detail {
namespace {

std::vector<double> random_values(std::size_t count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::vector<double> values(count);
  for (double& v : values) v = normal(rng);
  return values;
}

double scalar_sum(const RowMatrix& x, PairTerm term, std::size_t i, std::size_t j) {
  double s = 0.0;
  for (std::size_t k = 0; k < x.cols; ++k) {
    const double a = x.row(i)[k], b = x.row(j)[k];
    s += term == PairTerm::squared_difference ? (a - b) * (a - b) : a * b;
  }
  return s;
}

TEST(PairSums, EveryPairOnceAndBitForBitAsAScalarLoop) {
  // rows x columns: within one block, across blocks with a short last one, and passes over the
  // columns that end early.
  const std::vector<std::pair<std::size_t, std::size_t>> shapes = {{3, 1}, {7, 5}, {130, 129}, {300, 300}};
  for (const auto& [rows, cols] : shapes) {
    for (const PairTerm term : {PairTerm::squared_difference, PairTerm::product}) {
      SCOPED_TRACE(std::to_string(rows) + " x " + std::to_string(cols) +
                   (term == PairTerm::product ? " products" : " squared differences"));
      const std::vector<double> values = random_values(rows * cols, rows * 31 + cols);
      const RowMatrix x{values, rows, cols};
      std::map<std::pair<std::size_t, std::size_t>, double> seen;
      std::mutex hold;
      pair_sums(x, term, [&](const PairBlock& b) {
        std::lock_guard lock(hold);
        for (std::size_t i = b.i0; i < b.i1; ++i)
          for (std::size_t j = std::max(b.j0, i + 1); j < b.j1; ++j) seen.emplace(std::pair{i, j}, b.sum(i, j));
      });
      ASSERT_EQ(seen.size(), rows * (rows - 1) / 2);
      std::size_t differing = 0;
      for (const auto& [pair, sum] : seen) differing += sum != scalar_sum(x, term, pair.first, pair.second);
      EXPECT_EQ(differing, 0u);
    }
  }
}

}  // namespace
}  // namespace kalvora::stats::detail
