#pragma once
// A seeded random source whose draws are the same on every platform and standard library:
// std::mt19937_64 is fully specified, but the standard distributions are not, so the
// uniform, integer and normal draws are written out here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

namespace kalvora::demo {

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}

  // Uniform in [0, 1), 53 random bits.
  double uniform();
  double uniform(double low, double high) { return low + (high - low) * uniform(); }
  // Uniform integer in [0, n); n must be positive.
  std::size_t below(std::size_t n);
  bool chance(double probability) { return uniform() < probability; }
  // Standard normal by the Box-Muller transform; the second value of each pair is kept.
  double normal();
  double normal(double mean, double sd) { return mean + sd * normal(); }

  // Fisher-Yates, so the order does not depend on the library's std::shuffle.
  template <typename T>
  void shuffle(std::vector<T>& values) {
    for (std::size_t i = values.size(); i > 1; --i) std::swap(values[i - 1], values[below(i)]);
  }

 private:
  std::mt19937_64 engine_;
  std::optional<double> spare_;
};

}  // namespace kalvora::demo
