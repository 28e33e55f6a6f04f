// The product kernel allowed to fuse multiply and add (a single rounding per term): not scipy's
// arithmetic, for distances that only need to be close (see PairTerm::fused_product). The widest
// version the processor runs is chosen once, when first asked.
#include "stats/pair_tile.h"

namespace kalvora::stats::detail {

namespace {

using Tile = void (*)(const double* const*, const Lanes*, std::size_t, double*, std::size_t);

// Two sums per pair (even and odd columns) give eight independent chains of fused
// multiply-adds, enough to keep two units busy despite each one's latency.
[[gnu::always_inline]] inline void fused_tile(const double* const* rows, const Lanes* panel, std::size_t depth,
                                             double* sums, std::size_t stride) {
  Lanes* out[tile_rows];
  for (std::size_t r = 0; r < tile_rows; ++r) out[r] = reinterpret_cast<Lanes*>(sums + r * stride);
  Lanes even[tile_rows] = {*out[0], *out[1], *out[2], *out[3]};
  Lanes odd[tile_rows] = {};
  std::size_t k = 0;
  for (; k + 1 < depth; k += 2) {
    const Lanes b0 = panel[k], b1 = panel[k + 1];
    for (std::size_t r = 0; r < tile_rows; ++r) {
      even[r] += rows[r][k] * b0;
      odd[r] += rows[r][k + 1] * b1;
    }
  }
  if (k < depth)
    for (std::size_t r = 0; r < tile_rows; ++r) even[r] += rows[r][k] * panel[k];
  for (std::size_t r = 0; r < tile_rows; ++r) *out[r] = even[r] + odd[r];
}

__attribute__((target("avx512f"))) void tile_avx512(const double* const* rows, const Lanes* panel, std::size_t depth,
                                                    double* sums, std::size_t stride) {
  fused_tile(rows, panel, depth, sums, stride);
}

__attribute__((target("avx2,fma"))) void tile_avx2(const double* const* rows, const Lanes* panel, std::size_t depth,
                                                   double* sums, std::size_t stride) {
  fused_tile(rows, panel, depth, sums, stride);
}

void tile_baseline(const double* const* rows, const Lanes* panel, std::size_t depth, double* sums,
                   std::size_t stride) {
  fused_tile(rows, panel, depth, sums, stride);
}

// Feature by feature rather than by processor family: some virtual machines hide features that
// the families would imply.
Tile widest_tile() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) return tile_avx512;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return tile_avx2;
  return tile_baseline;
}

}  // namespace

void fused_product_tile(const double* const* rows, const Lanes* panel, std::size_t depth, double* sums,
                        std::size_t stride) {
  static const Tile tile = widest_tile();
  tile(rows, panel, depth, sums, stride);
}

}  // namespace kalvora::stats::detail
