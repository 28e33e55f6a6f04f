#pragma once
// The nearest-neighbour chain behind linkage.h, written once over a distance store:
//   double distance(x, y) const       the current distance between clusters x and y
//   Nearest nearest(x, active) const  the first active cluster (lowest number) nearest to x
//   Nearest merge(x, y, d_xy, nx, ny, size, active, cached)
//                                     cluster x joins y (x already left `active`): y's
//                                     distances to the other active clusters are renewed, the
//                                     cached nearest neighbours refreshed (refresh_cached), and
//                                     the new y's nearest returned
// The chain follows scipy's nn_chain step for step, so its tie rules hold; only the scan for a
// chain end's nearest neighbour is spared when the cached answer is still the one it would give.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "errors/stop.h"
#include "stats/linkage.h"

namespace kalvora::stats::detail {

// Active clusters per task of a scan or an update; below twice this they run on one thread.
inline constexpr std::size_t parallel_grain = 2048;
// How far ahead a scan asks for the distances it is about to read across rows.
inline constexpr std::size_t prefetch_ahead = 64;

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// A cluster's nearest neighbour; index -1: not known (to be found by a scan).
struct Nearest {
  double value = infinity;
  std::int64_t index = -1;
};

// The smallest value of a scan (the first one among equals) and the next smallest value.
struct Scan {
  Nearest best;
  double second = infinity;
  void add(double v, std::int64_t i) {
    if (v < best.value) {
      second = best.value;
      best = {v, i};
    } else if (v < second) {
      second = v;
    }
  }
  // `low` covers lower positions than `high`, so it wins a tie.
  static Scan join(const Scan& low, const Scan& high) {
    Scan s;
    if (high.best.value < low.best.value) {
      s.best = high.best;
      s.second = std::min(low.best.value, high.second);
    } else {
      s.best = low.best;
      s.second = std::min(low.second, high.best.value);
    }
    return s;
  }
};

// value(i) for every active cluster i, in order of number (in parallel when there are many);
// `prefetch(i)` is called a few clusters ahead of value(i).
template <class Value, class Prefetch>
Scan scan_active(const std::vector<std::int64_t>& active, const Value& value, const Prefetch& prefetch) {
  auto scan = [&](std::size_t from, std::size_t to, Scan s) {
    for (std::size_t k = from; k < to; ++k) {
      if (k + prefetch_ahead < to) prefetch(active[k + prefetch_ahead]);
      s.add(value(active[k]), active[k]);
    }
    return s;
  };
  if (active.size() < 2 * parallel_grain) return scan(0, active.size(), Scan{});
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, active.size(), parallel_grain), Scan{},
      [&](const tbb::blocked_range<std::size_t>& r, Scan s) { return scan(r.begin(), r.end(), s); }, Scan::join);
}

// Cluster i's cached nearest neighbour `c` after x joined y and i's distance to the new y became
// `v` (its only changed distance). `v` may be an estimate: an exact value is asked of `exact()`
// only when the estimate is not above c.value * `margin` (margin 1 for exact values). Leaves
// the answer a scan would give, or marks it unknown.
template <class Exact>
void refresh_cached(Nearest& c, std::int64_t x, std::int64_t y, double v, double margin, const Exact& exact) {
  if (c.index < 0) return;
  if (c.index == x) {
    c.index = -1;
    return;
  }
  if (v > c.value * margin) {  // surely farther than the cached neighbour
    if (c.index == y) c.index = -1;
    return;
  }
  v = exact();
  if (c.index == y) {
    if (v > c.value)
      c.index = -1;  // y moved away: another cluster may now be nearest
    else
      c.value = v;
  } else if (v < c.value || (v == c.value && y < c.index)) {
    c = {v, y};
  }
}

// The merges in the order the chain finds them (before sorting and relabelling).
template <class Store>
Linkage chain_merges(Store& store, std::int64_t n) {
  Linkage merges(static_cast<std::size_t>(n - 1));
  std::vector<std::int64_t> size(static_cast<std::size_t>(n), 1);
  std::vector<std::int64_t> active(static_cast<std::size_t>(n));
  std::iota(active.begin(), active.end(), std::int64_t{0});
  std::vector<Nearest> cached(static_cast<std::size_t>(n));
  auto nearest = [&](std::int64_t x) {
    if (cached[x].index < 0) cached[x] = store.nearest(x, active);
    return cached[x];
  };
  std::vector<std::int64_t> chain;
  chain.reserve(static_cast<std::size_t>(n));
  std::int64_t x = 0, y = 0;
  for (std::int64_t k = 0; k < n - 1; ++k) {
    throw_if_stopped();
    if (chain.empty()) chain.push_back(active.front());
    double current_min;
    while (true) {
      x = chain.back();
      if (chain.size() > 1) {
        y = chain[chain.size() - 2];
        current_min = store.distance(x, y);
      } else {
        current_min = infinity;
      }
      const Nearest best = nearest(x);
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
    cached[x].index = -1;
    cached[y] = store.merge(x, y, current_min, nx, ny, size, active, cached);
  }
  return merges;
}

}  // namespace kalvora::stats::detail
