#pragma once
// Sums over the columns of a per-column term, for every pair of rows of a matrix: the work
// behind stored distances. Each pair's terms are added one after another in column order, as
// scipy's pdist adds them, so every sum is bit for bit the one scipy computes (but for the fused
// product, which trades that for speed); speed comes from
// working on many pairs side by side (blocks that stay in cache, the widest vector instructions
// the processor offers, chosen when the program starts) and from all cores.

#include <cstddef>
#include <functional>

#include "stats/linkage.h"

namespace kalvora::stats::detail {

enum class PairTerm {
  squared_difference,  // (u_k - v_k)^2
  product,             // u_k v_k
  fused_product,       // u_k v_k with one rounding per fused multiply-add: not scipy's sums, three
                       // times fewer operations than squared differences
};

// A finished block of sums: rows [i0, i1) against rows [j0, j1), row-major with `stride`.
struct PairBlock {
  std::size_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  const double* sums = nullptr;
  std::size_t stride = 0;
  double sum(std::size_t i, std::size_t j) const { return sums[(i - i0) * stride + (j - j0)]; }
};

// Calls `done` once per block, from several threads at once; together the blocks hold every
// pair i < j at least once (a block on the diagonal also holds pairs with i >= j, to be
// skipped). Asks the stop request between blocks.
void pair_sums(const RowMatrix& x, PairTerm term, const std::function<void(const PairBlock&)>& done);

}  // namespace kalvora::stats::detail
