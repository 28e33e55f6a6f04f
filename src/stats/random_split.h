#pragma once
// The seeded shuffle behind a train/test split, drawn as numpy's legacy RandomState draws it,
// so a split made here takes the same samples as one made with scikit-learn's train_test_split
// and the same random_state.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kalvora::stats {

// numpy's RandomState(seed).permutation(n): MT19937 seeded by init_genrand (std::mt19937 is
// that generator), then a Fisher-Yates shuffle of 0..n-1 from the last position down, each
// position i swapped with a draw j in [0, i] made by masking 32-bit outputs to the smallest
// all-ones mask covering i and rejecting what exceeds i.
std::vector<std::size_t> legacy_permutation(std::size_t n, std::uint32_t seed);

struct TrainTestSplit {
  std::vector<std::size_t> train;  // positions, in the order the permutation lists them
  std::vector<std::size_t> test;
};

// train_test_split(..., random_state=seed) with its other settings at their defaults: the
// first ceil(n/4) positions of the permutation are the test part, the rest the training part.
TrainTestSplit train_test_split(std::size_t n, std::uint32_t seed);

}  // namespace kalvora::stats
