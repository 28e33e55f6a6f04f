/*
 * Builds scipy-compatible linkages. Each public entry checks the matrix, picks a distance store by
 * the memory budget, fills it, runs the nearest-neighbour chain on it through linkage_on, and
 * turns the chain's merges into scipy's sorted, relabelled Z. Ward's linkage tries the square,
 * condensed double, single-precision filtered and centroid-only stores in that order. Average
 * correlation linkage uses only the two double stores. Scans gathered while the distances are
 * computed are handed on so the chain can start from them.
 */
#include "stats/linkage.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include "stats/linkage_stores.h"

namespace kalvora::stats {

namespace {

// scipy's last two steps: merges sorted by height (stable), then each side renamed to the
// cluster it belongs to by then (observation, or n + the merge that made it), smaller first.
Linkage sorted_and_relabelled(Linkage merges, std::int64_t n) {
  // A stable sort keeps the chain's order among equal heights, so tied merges are relabelled in
  // the same order as scipy's.
  std::stable_sort(merges.begin(), merges.end(), [](const Merge& a, const Merge& b) { return a.height < b.height; });
  // Union-find over all 2n - 1 clusters: observations 0..n-1, then n + k for the k-th sorted
  // merge; each starts as its own root of size 1.
  std::vector<std::int64_t> parent(static_cast<std::size_t>(2 * n - 1));
  std::iota(parent.begin(), parent.end(), std::int64_t{0});
  std::vector<std::int64_t> size(static_cast<std::size_t>(2 * n - 1), 1);
  // Path compression: the second loop points every node on the walked path straight at the root.
  auto find = [&](std::int64_t x) {
    std::int64_t root = x;
    while (parent[root] != root) root = parent[root];
    while (parent[x] != root) x = std::exchange(parent[x], root);
    return root;
  };
  std::int64_t next = n;
  for (Merge& m : merges) {
    const std::int64_t a = find(m.left), b = find(m.right);
    m.left = std::min(a, b);
    m.right = std::max(a, b);
    // Both roots now point at the new cluster, so later merges naming any member find it. Example
    // with n = 3: merge (0, 1) becomes cluster 3 of size 2; a later merge of 1 and 2 finds roots 3
    // and 2 and is written (2, 3) with size 3.
    parent[a] = parent[b] = next;
    size[next] = size[a] + size[b];
    m.size = size[next];
    ++next;
  }
  return merges;
}

// `first` is empty unless the distance pass gathered scans; it goes to the chain unchanged.
template <class Store>
Linkage linkage_on(Store& store, std::size_t rows, const std::vector<detail::Scan>& first = {}) {
  const auto n = static_cast<std::int64_t>(rows);
  return sorted_and_relabelled(detail::chain_merges(store, n, first), n);
}

// The shape check keeps row() and the distance passes inside `values`.
void check_rows(const RowMatrix& x) {
  if (x.rows < 2) throw std::invalid_argument("linkage needs at least 2 observations, got " + std::to_string(x.rows));
  if (x.values.size() != x.rows * x.cols) throw std::invalid_argument("linkage: matrix size does not match its shape");
}

// Hands the distances on only when their computing pass found every one finite, so no store is
// built on a NaN or an infinity.
template <class Distances>
Distances checked(Distances d, bool finite) {
  if (!finite) throw std::invalid_argument("linkage: a distance is not finite (a constant row or a missing value)");
  return d;
}

// Both halves of the matrix while they are small: within the budget, and up to the size where
// reading rows along still beats half the memory traffic of the condensed layout.
bool square_fits(std::size_t n, std::size_t budget) {
  return n <= detail::square_rows && detail::Square<double>::bytes(n) <= budget;
}

// Whole MiB, truncated: the default 5 << 29 bytes prints as 2560 MiB; anything under 1 MiB prints
// in bytes.
std::string limit_text(std::size_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

std::size_t condensed_bytes(std::size_t n) { return detail::Triangle<double>::bytes(n); }

std::size_t square_bytes(std::size_t n) { return detail::Square<double>::bytes(n); }

// Each test is on bytes alone; the first way that fits wins, so a larger budget never picks a
// leaner store.
WardDistances ward_distances(std::size_t n, std::size_t cols, std::size_t budget) {
  if (square_fits(n, budget)) return WardDistances::square;
  if (condensed_bytes(n) <= budget) return WardDistances::stored;
  if (detail::FilteredWardDistances::bytes(n, cols) <= budget) return WardDistances::filtered;
  if (detail::Centroids::bytes(n, cols) <= budget) return WardDistances::centroids;
  return WardDistances::too_large;
}

bool ward_fits(std::size_t n, std::size_t cols, std::size_t budget) {
  return ward_distances(n, cols, budget) != WardDistances::too_large;
}

Linkage ward_linkage(const RowMatrix& x, std::size_t budget) {
  check_rows(x);
  // Checked here because the centroid store computes no distances up front and would not report a
  // value that is not finite.
  for (double v : x.values)
    if (!std::isfinite(v)) throw std::invalid_argument("linkage: the observations hold a value that is not finite");
  const auto n = static_cast<std::int64_t>(x.rows);
  std::vector<detail::Scan> first;
  switch (ward_distances(x.rows, x.cols, budget)) {
    case WardDistances::square: {
      detail::Square<double> d(n);
      const bool finite = detail::euclidean_distances(x, d, first);
      detail::SquareDistances<detail::WardUpdate> store(checked(std::move(d), finite));
      return linkage_on(store, x.rows, first);
    }
    case WardDistances::stored: {
      detail::Triangle<double> d(n);
      const bool finite = detail::euclidean_distances(x, d, first);
      detail::StoredDistances<detail::WardUpdate> store(checked(std::move(d), finite));
      return linkage_on(store, x.rows, first);
    }
    case WardDistances::filtered: {
      detail::Triangle<float> d(n);
      const bool finite = detail::estimated_distances(x, d, first);
      detail::FilteredWardDistances store(x, checked(std::move(d), finite));
      return linkage_on(store, x.rows, first);
    }
    case WardDistances::centroids: {
      detail::CentroidDistances store(x);
      return linkage_on(store, x.rows);
    }
    // Falls out of the switch to the throw below.
    case WardDistances::too_large:
      break;
  }
  throw std::length_error("Clustering " + std::to_string(x.rows) + " features of " + std::to_string(x.cols) +
                          " values needs more than the memory limit of " + limit_text(budget) + ".");
}

Linkage average_correlation_linkage(const RowMatrix& x, std::size_t budget) {
  check_rows(x);
  // The condensed size is checked first: with no Ward-style fallback, failing it leaves nothing to
  // try.
  if (condensed_bytes(x.rows) > budget)
    throw std::length_error("Clustering " + std::to_string(x.rows) + " rows needs " +
                            limit_text(condensed_bytes(x.rows)) + " of distances, above the memory limit of " +
                            limit_text(budget) + ".");
  std::vector<detail::Scan> first;
  if (square_fits(x.rows, budget)) {
    detail::Square<double> d(static_cast<std::int64_t>(x.rows));
    const bool finite = detail::correlation_distances(x, d, first);
    detail::SquareDistances<detail::AverageUpdate> store(checked(std::move(d), finite));
    return linkage_on(store, x.rows, first);
  }
  detail::Triangle<double> d(static_cast<std::int64_t>(x.rows));
  const bool finite = detail::correlation_distances(x, d, first);
  detail::StoredDistances<detail::AverageUpdate> store(checked(std::move(d), finite));
  return linkage_on(store, x.rows, first);
}

}  // namespace kalvora::stats
