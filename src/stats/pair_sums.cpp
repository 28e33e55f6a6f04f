#include "stats/pair_sums.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "errors/stop.h"
#include "stats/pair_tile.h"

namespace kalvora::stats::detail {

namespace {

constexpr std::size_t lanes = tile_lanes;
// Rows per block side and columns per pass: a block's rows, its transposed panel and its sums
// stay in a core's L2 cache.
constexpr std::size_t block = 128;
constexpr std::size_t depth_step = 128;

// This file is built without contraction into fused multiply-adds, so that a clone for a
// processor with FMA still rounds as scipy does.
__attribute__((target_clones("default", "avx2", "avx512f"))) void squared_difference_tile(
    const double* const* rows, const Lanes* panel, std::size_t depth, double* sums, std::size_t stride) {
  tile_sums<PairTerm::squared_difference>(rows, panel, depth, sums, stride);
}

__attribute__((target_clones("default", "avx2", "avx512f"))) void product_tile(
    const double* const* rows, const Lanes* panel, std::size_t depth, double* sums, std::size_t stride) {
  tile_sums<PairTerm::product>(rows, panel, depth, sums, stride);
}

struct FreeAligned {
  void operator()(void* p) const { std::free(p); }
};

template <class T>
std::unique_ptr<T[], FreeAligned> aligned_array(std::size_t count) {
  void* p = std::aligned_alloc(64, (count * sizeof(T) + 63) / 64 * 64);
  if (!p) throw std::bad_alloc();
  return std::unique_ptr<T[], FreeAligned>(static_cast<T*>(p));
}

// One thread's working memory: a block's sums and one pass of its transposed panel.
struct Scratch {
  std::unique_ptr<double[], FreeAligned> sums = aligned_array<double>(block * block);
  std::unique_ptr<Lanes[], FreeAligned> panel = aligned_array<Lanes>(block / lanes * depth_step);
};

// The blocks (I, J) with I <= J, numbered row after row.
std::pair<std::size_t, std::size_t> block_pair(std::size_t index, std::size_t blocks) {
  std::size_t i = 0;
  while (index >= blocks - i) index -= blocks - i++;
  return {i, i + index};
}

}  // namespace

void pair_sums(const RowMatrix& x, PairTerm term, const std::function<void(const PairBlock&)>& done) {
  const std::size_t n = x.rows, m = x.cols, blocks = (n + block - 1) / block;
  const std::vector<double> zeros(m, 0.0);  // stands for the rows past the last one
  tbb::enumerable_thread_specific<Scratch> scratch;
  auto tile = term == PairTerm::squared_difference ? &squared_difference_tile
              : term == PairTerm::product            ? &product_tile
                                                     : &fused_product_tile;
  auto row = [&](std::size_t i) { return i < n ? x.row(i) : zeros.data(); };

  auto one_block = [&](std::size_t bi, std::size_t bj) {
    throw_if_stopped();
    Scratch& s = scratch.local();
    const std::size_t i0 = bi * block, i1 = std::min(n, i0 + block);
    const std::size_t j0 = bj * block, j1 = std::min(n, j0 + block);
    const std::size_t groups = (j1 - j0 + lanes - 1) / lanes;
    std::fill(s.sums.get(), s.sums.get() + block * block, 0.0);
    for (std::size_t k0 = 0; k0 < m; k0 += depth_step) {
      const std::size_t depth = std::min(depth_step, m - k0);
      // Panel: for each group of eight rows j, column k of the eight side by side.
      for (std::size_t g = 0; g < groups; ++g) {
        Lanes* panel = s.panel.get() + g * depth_step;
        for (std::size_t l = 0; l < lanes; ++l) {
          const double* v = row(j0 + g * lanes + l) + k0;
          for (std::size_t k = 0; k < depth; ++k) panel[k][l] = v[k];
        }
      }
      for (std::size_t r0 = i0; r0 < i1; r0 += tile_rows) {
        const double* rows[tile_rows];
        for (std::size_t r = 0; r < tile_rows; ++r) rows[r] = row(r0 + r) + k0;
        for (std::size_t g = 0; g < groups; ++g) {
          if (j0 + (g + 1) * lanes <= r0 + 1) continue;  // every pair of this tile has j <= i
          tile(rows, s.panel.get() + g * depth_step, depth, s.sums.get() + (r0 - i0) * block + g * lanes, block);
        }
      }
    }
    done(PairBlock{i0, i1, j0, j1, s.sums.get(), block});
  };

  const std::size_t pairs = blocks * (blocks + 1) / 2;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, pairs, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t p = r.begin(); p < r.end(); ++p) {
      const auto [bi, bj] = block_pair(p, blocks);
      one_block(bi, bj);
    }
  });
}

}  // namespace kalvora::stats::detail
