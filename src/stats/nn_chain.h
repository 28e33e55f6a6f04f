#pragma once
// The nearest-neighbour chain behind linkage.h, written once over a distance store:
//   double distance(x, i) const      the current distance between clusters x and i
//   void merge(x, y, d_xy, nx, ny, size, active)
//                                    cluster x joins y (x already left `active`): y's
//                                    distances to the other active clusters are renewed
// The scan and the bookkeeping follow scipy's nn_chain step for step, so its tie rules hold.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "stats/linkage.h"

namespace kalvora::stats::detail {

// Active clusters scanned per task; below this a scan runs on the calling thread.
inline constexpr std::size_t parallel_grain = 4096;

struct Nearest {
  double value = std::numeric_limits<double>::infinity();
  std::int64_t index = -1;
};

// The first active cluster (lowest index) at the smallest distance from x: scipy's scan keeps
// a candidate only when it is strictly nearer.
template <class Store>
Nearest nearest(const Store& store, const std::vector<std::int64_t>& active, std::int64_t x) {
  auto scan = [&](std::size_t from, std::size_t to, Nearest best) {
    for (std::size_t k = from; k < to; ++k) {
      const std::int64_t i = active[k];
      if (i == x) continue;
      const double d = store.distance(x, i);
      if (d < best.value) best = {d, i};
    }
    return best;
  };
  if (active.size() < 2 * parallel_grain) return scan(0, active.size(), Nearest{});
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, active.size(), parallel_grain), Nearest{},
      [&](const tbb::blocked_range<std::size_t>& r, Nearest best) { return scan(r.begin(), r.end(), best); },
      // `a` covers lower positions than `b`, so it wins a tie.
      [](const Nearest& a, const Nearest& b) { return b.value < a.value ? b : a; });
}

// The merges in the order the chain finds them (before sorting and relabelling).
template <class Store>
Linkage chain_merges(Store& store, std::int64_t n) {
  Linkage merges(static_cast<std::size_t>(n - 1));
  std::vector<std::int64_t> size(static_cast<std::size_t>(n), 1);
  std::vector<std::int64_t> active(static_cast<std::size_t>(n));
  std::iota(active.begin(), active.end(), std::int64_t{0});
  std::vector<std::int64_t> chain;
  chain.reserve(static_cast<std::size_t>(n));
  std::int64_t x = 0, y = 0;
  for (std::int64_t k = 0; k < n - 1; ++k) {
    if (chain.empty()) chain.push_back(active.front());
    double current_min;
    while (true) {
      x = chain.back();
      if (chain.size() > 1) {
        y = chain[chain.size() - 2];
        current_min = store.distance(x, y);
      } else {
        current_min = std::numeric_limits<double>::infinity();
      }
      const Nearest best = nearest(store, active, x);
      if (best.value < current_min) {
        current_min = best.value;
        y = best.index;
      }
      if (chain.size() > 1 && y == chain[chain.size() - 2]) break;
      chain.push_back(y);
    }
    chain.resize(chain.size() - 2);
    if (x > y) std::swap(x, y);
    const std::int64_t nx = size[x], ny = size[y];
    merges[k] = {x, y, current_min, nx + ny};
    size[x] = 0;
    size[y] = nx + ny;
    active.erase(std::lower_bound(active.begin(), active.end(), x));
    store.merge(x, y, current_min, nx, ny, size, active);
  }
  return merges;
}

}  // namespace kalvora::stats::detail
