/*
 * Builds a seeded permutation of 0..n-1 with a Fisher-Yates shuffle driven by MT19937, picking
 * each swap target with a mask-and-reject draw, then cuts the permutation into test and training
 * positions.
 */
#include "stats/random_split.h"

#include <numeric>
#include <random>
#include <utility>

namespace kalvora::stats {

namespace {

// A value in [0, max], as numpy's legacy random_interval draws it.
std::uint64_t masked_draw(std::mt19937& generator, std::uint64_t max) {
  if (max == 0) return 0;
  std::uint64_t mask = max;
  // Spreading the top set bit downward gives the smallest all-ones mask covering max: for max 5
  // (101) the mask is 7 (111), so draws of 6 and 7 are rejected.
  for (int shift = 1; shift <= 32; shift *= 2) mask |= mask >> shift;
  std::uint64_t value;
  if (max <= 0xffffffffULL) {
    do value = generator() & mask;
    while (value > max);
  } else {
    do value = ((std::uint64_t{generator()} << 32) | generator()) & mask;
    while (value > max);
  }
  return value;
}

}  // namespace

std::vector<std::size_t> legacy_permutation(std::size_t n, std::uint32_t seed) {
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::mt19937 generator(seed);
  for (std::size_t i = n; i-- > 1;) std::swap(order[i], order[masked_draw(generator, i)]);
  return order;
}

TrainTestSplit train_test_split(std::size_t n, std::uint32_t seed) {
  const std::vector<std::size_t> order = legacy_permutation(n, seed);
  // This is ceil(n/4): for n 10 it gives (10 + 3) / 4 = 3 test positions and 7 for training.
  const std::size_t n_test = (n + 3) / 4;
  return {{order.begin() + static_cast<std::ptrdiff_t>(n_test), order.end()},
          {order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n_test)}};
}

}  // namespace kalvora::stats
