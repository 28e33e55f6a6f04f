#pragma once
// The nearest-neighbour chain behind linkage.h, written once over a distance store:
//   double distance(x, y) const     the current distance between clusters x and y
//   Found neighbours(x, active) const
//                                   x's nearest active clusters, from a scan of its distances
//   Found settled(x, scan, active) const
//                                   the same from a scan already made (of either length)
//   RenewedScan merge(x, y, d_xy, nx, ny, size, active, lists)
//                                   cluster x joins y (x already left `active`): y's distances
//                                   to the other active clusters are renewed, each offered to
//                                   that cluster's neighbour list (NeighbourLists::offer), and
//                                   the scan of y's new distances returned
// The chain follows scipy's nn_chain step for step, so its tie rules hold; a chain end's
// distances are scanned only when what is known of its neighbours no longer settles which one is
// nearest.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "errors/stop.h"
#include "stats/linkage.h"
#include "stats/neighbours.h"

namespace kalvora::stats::detail {

// Active clusters per task of a scan or an update; below twice this they run on one thread.
inline constexpr std::size_t parallel_grain = 2048;
// How far ahead a scan asks for the distances it is about to read across rows.
inline constexpr std::size_t prefetch_ahead = 64;

// value(i) for every active cluster i (in parallel when there are many), the smallest kept;
// `prefetch(i)` is called a few clusters ahead of value(i).
template <class Result = Scan, class Value, class Prefetch>
Result scan_active(const std::vector<std::int64_t>& active, const Value& value, const Prefetch& prefetch,
                   std::size_t grain = parallel_grain) {
  auto scan = [&](std::size_t from, std::size_t to, Result s) {
    for (std::size_t k = from; k < to; ++k) {
      if (k + prefetch_ahead < to) prefetch(active[k + prefetch_ahead]);
      s.add({value(active[k]), active[k]});
    }
    return s;
  };
  if (active.size() < 2 * grain) return scan(0, active.size(), Result{});
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, active.size(), grain), Result{},
      [&](const tbb::blocked_range<std::size_t>& r, Result s) { return scan(r.begin(), r.end(), s); }, Result::join);
}

// The merges in the order the chain finds them (before sorting and relabelling). `first`: each
// observation's scan when the distances were stored (empty: scanned when asked).
template <class Store>
Linkage chain_merges(Store& store, std::int64_t n, const std::vector<Scan>& first) {
  Linkage merges(static_cast<std::size_t>(n - 1));
  std::vector<std::int64_t> size(static_cast<std::size_t>(n), 1);
  std::vector<std::int64_t> active(static_cast<std::size_t>(n));
  std::iota(active.begin(), active.end(), std::int64_t{0});
  NeighbourLists lists(n);
  if (!first.empty())
    tbb::parallel_for(std::int64_t{0}, n, [&](std::int64_t i) { lists.set(i, store.settled(i, first[i], active)); });
  auto nearest = [&](std::int64_t x) {
    if (const auto known = lists.nearest(x)) return *known;
    lists.set(x, store.neighbours(x, active));
    return *lists.nearest(x);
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
      const Candidate best = nearest(x);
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
    lists.merged(x, y);
    lists.set(y, store.settled(y, store.merge(x, y, current_min, nx, ny, size, active, lists), active));
  }
  return merges;
}

}  // namespace kalvora::stats::detail
