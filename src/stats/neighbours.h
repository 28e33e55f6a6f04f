#pragma once
// What the nearest-neighbour chain (nn_chain.h) knows of each cluster's nearest neighbours, in
// scipy's order: nearer first, and among equal distances the lower number first (scipy's scan
// keeps the first of equals).

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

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

// Neighbours remembered per cluster: enough that most clusters keep one through many merges
// around them, so their distances are seldom scanned again.
inline constexpr std::size_t kept_neighbours = 63;

// The `count` smallest candidates of a scan, in order.
template <std::size_t count>
struct Smallest {
  std::array<Candidate, count> first;
  void add(const Candidate& c) {
    if (!before(c, first.back())) return;
    std::size_t k = count - 1;
    for (; k > 0 && before(c, first[k - 1]); --k) first[k] = first[k - 1];
    first[k] = c;
  }
  static Smallest join(const Smallest& a, const Smallest& b) {
    Smallest s = a;
    for (const Candidate& c : b.first) {
      if (!before(c, s.first.back())) break;
      s.add(c);
    }
    return s;
  }
};
// A scan of a cluster's distances: one more candidate than are remembered, to bound the rest.
using Scan = Smallest<kept_neighbours + 1>;
// The scan made while a merged cluster's distances are renewed: short, as keeping candidates in
// order costs on every renewal.
using RenewedScan = Smallest<9>;

// A cluster's nearest neighbours as found: `near`, in order, and every other active cluster
// comes after `bound`.
struct Found {
  std::array<Candidate, kept_neighbours> near;
  std::size_t count = 0;
  Candidate bound;
  // From a scan of exact distances: all but its last candidate, which bounds the rest.
  template <std::size_t scanned>
  static Found of(const Smallest<scanned>& s) {
    static_assert(scanned <= kept_neighbours + 1);
    Found f;
    for (std::size_t k = 0; k + 1 < scanned; ++k)
      if (s.first[k].value < infinity) f.near[f.count++] = s.first[k];
    f.bound = s.first[scanned - 1];
    return f;
  }
};

// What is known of every cluster's neighbours (clusters numbered below 2^31). A cluster that merges gets a new version, so the
// entries that name it as it was are dropped when met; the entries still valid are exact and in
// order, and every active cluster not among them comes after the cluster's bound. A cluster
// whose valid entries run out is not known (its distances are to be scanned).
class NeighbourLists {
 public:
  explicit NeighbourLists(std::int64_t n)
      : entries_(static_cast<std::size_t>(n) * kept_neighbours), count_(n, 0), bound_value_(n, -infinity),
        bound_index_(n, 0), version_(n, 0) {}

  void set(std::int64_t i, const Found& f) {
    Entry* e = entries(i);
    for (std::size_t k = 0; k < f.count; ++k)
      e[k] = {f.near[k].value, static_cast<std::int32_t>(f.near[k].index), version_[f.near[k].index]};
    count_[i] = static_cast<std::uint8_t>(f.count);
    bound_value_[i] = f.bound.value;
    bound_index_[i] = f.bound.index;
  }
  // The nearest active cluster, when still known.
  std::optional<Candidate> nearest(std::int64_t i) const {
    const Entry* e = entries(i);
    for (std::size_t k = 0; k < count_[i]; ++k)
      if (valid(e[k])) return Candidate{e[k].value, e[k].index};
    return std::nullopt;
  }
  // Cluster x joined y: both change, x's own knowledge goes, y's is to be set anew.
  void merged(std::int64_t x, std::int64_t y) {
    ++version_[x];
    ++version_[y];
    forget(x);
    forget(y);
  }
  // Cluster i's distance to the cluster y that just merged became `v`. `v` may be an estimate
  // that the exact value cannot exceed by more than the factor `margin` (1 for exact values);
  // `exact()` is asked only when the estimate cannot settle it. Touches only i's knowledge.
  template <class Exact>
  void offer(std::int64_t i, std::int64_t y, double v, double margin, const Exact& exact) {
    if (v > bound_value_[i] * margin) return;  // surely after the bound (always so when unknown)
    const Candidate c{exact(), y};
    if (!before(c, {bound_value_[i], bound_index_[i]})) return;
    insert(i, c);
  }

 private:
  struct Entry {
    double value;
    std::int32_t index;
    std::int32_t version;
  };
  Entry* entries(std::int64_t i) { return entries_.data() + static_cast<std::size_t>(i) * kept_neighbours; }
  const Entry* entries(std::int64_t i) const {
    return entries_.data() + static_cast<std::size_t>(i) * kept_neighbours;
  }
  bool valid(const Entry& e) const { return version_[e.index] == e.version; }
  void forget(std::int64_t i) {
    count_[i] = 0;
    bound_value_[i] = -infinity;
  }
  // Adds c (before the bound) in order, dropping stale entries; when full, the last one becomes
  // the bound.
  void insert(std::int64_t i, const Candidate& c) {
    Entry* e = entries(i);
    std::size_t n = 0;
    for (std::size_t k = 0; k < count_[i]; ++k)
      if (valid(e[k])) e[n++] = e[k];
    if (n == kept_neighbours) {
      const Entry& last = e[n - 1];
      if (!before(c, {last.value, last.index})) {
        bound_value_[i] = c.value;
        bound_index_[i] = c.index;
        count_[i] = static_cast<std::uint8_t>(n);
        return;
      }
      bound_value_[i] = last.value;
      bound_index_[i] = last.index;
      --n;
    }
    std::size_t k = n;
    for (; k > 0 && before(c, {e[k - 1].value, e[k - 1].index}); --k) e[k] = e[k - 1];
    e[k] = {c.value, static_cast<std::int32_t>(c.index), version_[c.index]};
    count_[i] = static_cast<std::uint8_t>(n + 1);
  }

  std::vector<Entry> entries_;
  std::vector<std::uint8_t> count_;
  std::vector<double> bound_value_;  // -infinity: nothing known
  std::vector<std::int64_t> bound_index_;
  std::vector<std::int32_t> version_;
};

}  // namespace kalvora::stats::detail
