// The product kernel allowed to fuse multiply and add (a single rounding per term): not scipy's
// arithmetic, for distances that only need to be close (see PairTerm::fused_product).
#include "stats/pair_tile.h"

namespace kalvora::stats::detail {

__attribute__((target_clones("default", "arch=x86-64-v3", "arch=x86-64-v4"))) void fused_product_tile(
    const double* const* rows, const Lanes* panel, std::size_t depth, double* sums, std::size_t stride) {
  tile_sums<PairTerm::product>(rows, panel, depth, sums, stride);
}

}  // namespace kalvora::stats::detail
