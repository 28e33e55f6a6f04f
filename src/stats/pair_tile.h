#pragma once
// The innermost loop of pair_sums.cpp: a tile of 4 rows against 8 rows laid side by side, one
// lane of a vector per pair. Shared by the kernels built with and without fused multiply-adds.

#include <cstddef>

#include "stats/pair_sums.h"

namespace kalvora::stats::detail {

// Eight lanes of doubles: one AVX-512 register, two AVX2 ones, four SSE2 ones.
typedef double Lanes __attribute__((vector_size(64)));
inline constexpr std::size_t tile_lanes = 8;
inline constexpr std::size_t tile_rows = 4;

// sums[r] (lanes of row r of the tile) += the term of rows[r][k] and panel[k], k in order.
template <PairTerm term>
[[gnu::always_inline]] inline void tile_sums(const double* const* rows, const Lanes* panel, std::size_t depth,
                                             double* sums, std::size_t stride) {
  Lanes* out[tile_rows];
  for (std::size_t r = 0; r < tile_rows; ++r) out[r] = reinterpret_cast<Lanes*>(sums + r * stride);
  Lanes s[tile_rows] = {*out[0], *out[1], *out[2], *out[3]};
  for (std::size_t k = 0; k < depth; ++k) {
    const Lanes b = panel[k];
    for (std::size_t r = 0; r < tile_rows; ++r) {
      if constexpr (term == PairTerm::squared_difference) {
        const Lanes d = rows[r][k] - b;
        s[r] += d * d;
      } else {
        s[r] += rows[r][k] * b;
      }
    }
  }
  for (std::size_t r = 0; r < tile_rows; ++r) *out[r] = s[r];
}

// The product tile with fused multiply-adds where the processor has them (pair_products.cpp).
void fused_product_tile(const double* const* rows, const Lanes* panel, std::size_t depth, double* sums,
                        std::size_t stride);

}  // namespace kalvora::stats::detail
