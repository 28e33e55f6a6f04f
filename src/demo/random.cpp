/*
 * Turns the engine's 64-bit words into uniform, bounded integer and normal draws that are
 * identical wherever the code runs.
 */
#include "demo/random.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace kalvora::demo {

// Keeps the top 53 bits and scales by 2^-53, so the largest result is just below 1.
double Random::uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

std::size_t Random::below(std::size_t n) {
  // Rejecting the top partial block keeps every residue equally likely.
  const std::uint64_t range = n;
  // The limit is the largest multiple of range that fits. For range 3, the draws at or above it
  // would otherwise favour residue 0.
  const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() -
                              std::numeric_limits<std::uint64_t>::max() % range;
  std::uint64_t draw = engine_();
  while (draw >= limit) draw = engine_();
  return static_cast<std::size_t>(draw % range);
}

double Random::normal() {
  if (spare_) {
    const double value = *spare_;
    spare_.reset();
    return value;
  }
  const double u1 = 1.0 - uniform();  // in (0, 1], so the logarithm is finite
  const double u2 = uniform();
  const double radius = std::sqrt(-2.0 * std::log(u1));
  const double angle = 2.0 * std::numbers::pi * u2;
  spare_ = radius * std::sin(angle);
  return radius * std::cos(angle);
}

}  // namespace kalvora::demo
