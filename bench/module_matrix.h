#pragma once
// Generated expression shaped like real log2 ratios for clustering measures: a level and a
// spread per feature, three features in four moving with one of many modules (each module a
// mix of a shared programme and its own profile over the samples, loadings 0.4 to 0.95), the
// rest noise. Features by samples, row-major, from a fixed seed.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "stats/zscore.h"

namespace kalvora::bench {

inline std::vector<double> module_log2(std::size_t features, std::size_t samples, std::uint64_t seed = 20261215) {
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  const std::size_t programmes = 8, modules = std::max<std::size_t>(2, features / 150);
  std::vector<double> programme(programmes * samples), module(modules * samples);
  for (double& v : programme) v = normal(rng);
  for (std::size_t k = 0; k < modules; ++k) {
    const std::size_t p = k % programmes;
    const double share = 0.3 + 0.5 * uniform(rng);
    for (std::size_t s = 0; s < samples; ++s)
      module[k * samples + s] = share * programme[p * samples + s] + std::sqrt(1 - share * share) * normal(rng);
  }
  std::vector<double> values(features * samples);
  for (std::size_t f = 0; f < features; ++f) {
    const double level = 2 * normal(rng), spread = 0.3 + 0.7 * uniform(rng);
    const bool in_module = uniform(rng) < 0.75;
    // Uneven module sizes: a few large, many small.
    const std::size_t k = static_cast<std::size_t>(modules * std::pow(uniform(rng), 2.0)) % modules;
    const double loading = in_module ? 0.4 + 0.55 * uniform(rng) : 0.0;
    const double rest = std::sqrt(1 - loading * loading);
    for (std::size_t s = 0; s < samples; ++s)
      values[f * samples + s] = level + spread * (loading * module[k * samples + s] + rest * normal(rng));
  }
  return values;
}

// The same features, each z-scored over the samples as the clustering run does.
inline std::vector<double> module_scores(std::size_t features, std::size_t samples) {
  std::vector<double> values = module_log2(features, samples), scores(values.size());
  for (std::size_t f = 0; f < features; ++f)
    stats::zscore_into({values.data() + f * samples, samples}, {scores.data() + f * samples, samples});
  return scores;
}

}  // namespace kalvora::bench
