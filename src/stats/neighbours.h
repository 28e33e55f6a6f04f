#pragma once
// What the nearest-neighbour chain (nn_chain.h) knows of each cluster's nearest neighbours, in
// scipy's order: nearer first, and among equal distances the lower number first (scipy's scan
// keeps the first of equals).

#include <array>
#include <cstdint>
#include <limits>

namespace kalvora::stats::detail {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

// A cluster seen from another: its distance, and its number for ties.
struct Candidate {
  double value = infinity;
  std::int64_t index = std::numeric_limits<std::int64_t>::max();
};
inline bool before(const Candidate& a, const Candidate& b) {
  return a.value < b.value || (a.value == b.value && a.index < b.index);
}

// Neighbours remembered per cluster; one more is kept by a scan, to bound the others.
inline constexpr std::size_t kept_neighbours = 3;

// The smallest candidates of a scan, in order.
struct Scan {
  std::array<Candidate, kept_neighbours + 1> first;
  void add(const Candidate& c) {
    if (!before(c, first.back())) return;
    std::size_t k = first.size() - 1;
    for (; k > 0 && before(c, first[k - 1]); --k) first[k] = first[k - 1];
    first[k] = c;
  }
  static Scan join(const Scan& a, const Scan& b) {
    Scan s = a;
    for (const Candidate& c : b.first) s.add(c);
    return s;
  }
};

// What the chain knows of a cluster's nearest neighbours: `near`, in order, are the nearest ones,
// and every other active cluster comes after `bound`. Known while `near` is not empty; then its
// first is what scipy's scan of the cluster's distances would find.
struct Neighbours {
  std::array<Candidate, kept_neighbours> near;
  std::size_t count = 0;
  Candidate bound;

  bool known() const { return count > 0; }
  const Candidate& nearest() const { return near[0]; }
  // From a scan of exact distances.
  static Neighbours of(const Scan& s) {
    Neighbours n;
    for (std::size_t k = 0; k < kept_neighbours; ++k)
      if (s.first[k].value < infinity) n.near[n.count++] = s.first[k];
    n.bound = s.first[kept_neighbours];
    return n;
  }
  // After x joined y, whose distance from this cluster became `v`, its only changed distance.
  // `v` may be an estimate that the exact value cannot exceed by more than the factor `margin`
  // (1 for exact values); `exact()` is asked only when the estimate cannot settle it.
  template <class Exact>
  void refresh(std::int64_t x, std::int64_t y, double v, double margin, const Exact& exact) {
    if (!known()) return;
    std::size_t kept = 0;
    for (std::size_t k = 0; k < count; ++k)
      if (near[k].index != x && near[k].index != y) near[kept++] = near[k];
    count = kept;
    if (v > bound.value * margin) return;  // surely after the bound
    const Candidate c{exact(), y};
    if (!before(c, bound)) return;
    std::size_t k = count;
    if (count == kept_neighbours) {
      if (!before(c, near[count - 1])) {
        bound = c;
        return;
      }
      bound = near[--k];
    } else {
      ++count;
    }
    for (; k > 0 && before(c, near[k - 1]); --k) near[k] = near[k - 1];
    near[k] = c;
  }
};

}  // namespace kalvora::stats::detail
