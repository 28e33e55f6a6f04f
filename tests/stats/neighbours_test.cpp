// The neighbour lists the chain keeps answer, at every step, what a scan of the current
// distances would: merges replay at random over distances full of ties (a few levels only),
// with the lists overflowing, emptying and offered estimates.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "stats/neighbours.h"

namespace kalvora::stats::detail {
namespace {

struct Distances {
  std::int64_t n;
  std::vector<double> d;
  double& at(std::int64_t i, std::int64_t j) { return d[static_cast<std::size_t>(i * n + j)]; }
};

Scan scan(Distances& dist, const std::vector<std::int64_t>& active, std::int64_t x) {
  Scan s;
  for (const std::int64_t i : active)
    if (i != x) s.add({dist.at(x, i), i});
  return s;
}

TEST(NeighbourLists, AnswerAsAScanOfTheCurrentDistancesAfterEveryMerge) {
  for (const double margin : {1.0, 1.25}) {  // exact values, then estimates up to 25 % too low
    SCOPED_TRACE(margin);
    const std::int64_t n = 120;
    std::mt19937_64 rng(7);
    std::uniform_int_distribution<int> level(1, 6);
    Distances dist{n, std::vector<double>(static_cast<std::size_t>(n * n))};
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = 0; j < i; ++j) dist.at(i, j) = dist.at(j, i) = level(rng);
    std::vector<std::int64_t> active(static_cast<std::size_t>(n));
    std::iota(active.begin(), active.end(), std::int64_t{0});
    NeighbourLists lists(n);
    for (std::int64_t i = 0; i < n; i += 2) lists.set(i, Found::of(scan(dist, active, i)));  // half start known
    std::size_t answered = 0;
    while (active.size() > 2) {
      std::shuffle(active.begin(), active.end(), rng);
      std::int64_t x = active[0], y = active[1];
      if (x > y) std::swap(x, y);
      active.erase(std::find(active.begin(), active.end(), x));
      std::sort(active.begin(), active.end());
      lists.merged(x, y);
      std::uniform_int_distribution<int> farther(level(rng), 8);
      for (const std::int64_t i : active) {
        if (i == y) continue;
        const double v = dist.at(i, y) = dist.at(y, i) = farther(rng);
        lists.offer(i, y, v / margin, margin, [v] { return v; });
      }
      lists.set(y, Found::of(scan(dist, active, y)));
      for (const std::int64_t i : active) {
        const Candidate expected = scan(dist, active, i).first[0];
        if (const auto known = lists.nearest(i)) {
          ++answered;
          EXPECT_EQ(known->index, expected.index) << "cluster " << i << " with " << active.size() << " active";
          EXPECT_EQ(known->value, expected.value);
        } else {
          lists.set(i, Found::of(scan(dist, active, i)));
        }
      }
    }
    EXPECT_GT(answered, std::size_t{2000});  // the lists did answer most of the time
  }
}

}  // namespace
}  // namespace kalvora::stats::detail
