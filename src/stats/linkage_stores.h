#pragma once
// The distance stores the chain of nn_chain.h runs on, from the most faithful to the leanest:
//   SquareDistances,
//   StoredDistances       every distance in double (both halves of the matrix, or one), renewed
//                         by the Lance-Williams formula of the method: scipy's own arithmetic,
//                         so scipy's merges, ties included;
//   FilteredWardDistances Ward's distances in single precision, used only to narrow the
//                         candidates; every decision is taken on exact distances from the
//                         clusters' centroids (half the memory of the first);
//   CentroidDistances     nothing stored: every distance from the centroids (the slowest).
// The last two decide as scipy would up to rounding in the last bits of a distance.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "stats/centroids.h"
#include "stats/nn_chain.h"
#include "stats/pair_distances.h"

namespace kalvora::stats::detail {

// Lance-Williams updates with scipy's operands and order of operations, for n observations.
class WardUpdate {
 public:
  // scipy's 1.0 / (nx + ny + ni), looked up: the same double, without a division per distance.
  explicit WardUpdate(std::int64_t n) : reciprocal_(static_cast<std::size_t>(n + 1)) {
    for (std::size_t k = 1; k < reciprocal_.size(); ++k) reciprocal_[k] = 1.0 / static_cast<double>(k);
  }
  double operator()(double d_xi, double d_yi, double d_xy, std::int64_t nx, std::int64_t ny, std::int64_t ni) const {
    const double t = reciprocal_[static_cast<std::size_t>(nx + ny + ni)];
    return std::sqrt(static_cast<double>(ni + nx) * t * d_xi * d_xi + static_cast<double>(ni + ny) * t * d_yi * d_yi -
                     static_cast<double>(ni) * t * d_xy * d_xy);
  }

 private:
  std::vector<double> reciprocal_;
};
struct AverageUpdate {
  explicit AverageUpdate(std::int64_t) {}
  double operator()(double d_xi, double d_yi, double, std::int64_t nx, std::int64_t ny, std::int64_t) const {
    return (static_cast<double>(nx) * d_xi + static_cast<double>(ny) * d_yi) / static_cast<double>(nx + ny);
  }
};

// Asks ahead for the distance between clusters c and i: across rows each is a cache line of its
// own, and along a row the active clusters leave gaps the processor does not foresee.
template <class T>
void prefetch_across(const Triangle<T>& d, std::int64_t c, std::int64_t i) {
  d.prefetch(c, i);
}

template <class Update>
class StoredDistances {
 public:
  explicit StoredDistances(Triangle<double> d) : d_(std::move(d)), update_(d_.size()) {}
  double distance(std::int64_t x, std::int64_t y) const { return d_.get(x, y); }
  Found neighbours(std::int64_t x, const std::vector<std::int64_t>& active) const {
    return Found::of(scan_active(
        active, [&](std::int64_t i) { return i == x ? infinity : d_.get(x, i); },
        [&](std::int64_t i) { prefetch_across(d_, x, i); }));
  }
  template <std::size_t scanned>
  Found settled(std::int64_t, const Smallest<scanned>& s, const std::vector<std::int64_t>&) const {
    return Found::of(s);
  }
  RenewedScan merge(std::int64_t x, std::int64_t y, double d_xy, std::int64_t nx, std::int64_t ny,
                    const std::vector<std::int64_t>& size, const std::vector<std::int64_t>& active,
                    NeighbourLists& lists) {
    return scan_active<RenewedScan>(
        active,
        [&](std::int64_t i) {
          if (i == y) return infinity;
          double* d_yi = d_.at(y, i);
          const double v = update_(d_.get(x, i), *d_yi, d_xy, nx, ny, size[i]);
          *d_yi = v;
          lists.offer(i, y, v, 1.0, [v] { return v; });
          return v;
        },
        [&](std::int64_t i) {
          prefetch_across(d_, x, i);
          prefetch_across(d_, y, i);
        });
  }

 private:
  Triangle<double> d_;
  Update update_;
};

// The same on both halves of the matrix: a cluster's distances are read along its own row, and
// y's renewed ones written along its row and across the others (asked for ahead).
template <class Update>
class SquareDistances {
 public:
  explicit SquareDistances(Square<double> d) : d_(std::move(d)), update_(d_.size()) {}
  double distance(std::int64_t x, std::int64_t y) const { return d_.get(x, y); }
  Found neighbours(std::int64_t x, const std::vector<std::int64_t>& active) const {
    const double* row = d_.row(x);
    return Found::of(scan_active(
        active, [&](std::int64_t i) { return i == x ? infinity : row[i]; }, [](std::int64_t) {}, square_grain));
  }
  template <std::size_t scanned>
  Found settled(std::int64_t, const Smallest<scanned>& s, const std::vector<std::int64_t>&) const {
    return Found::of(s);
  }
  RenewedScan merge(std::int64_t x, std::int64_t y, double d_xy, std::int64_t nx, std::int64_t ny,
                    const std::vector<std::int64_t>& size, const std::vector<std::int64_t>& active,
                    NeighbourLists& lists) {
    const double* row_x = d_.row(x);
    double* row_y = d_.row(y);
    return scan_active<RenewedScan>(
        active,
        [&](std::int64_t i) {
          if (i == y) return infinity;
          const double v = update_(row_x[i], row_y[i], d_xy, nx, ny, size[i]);
          row_y[i] = v;
          d_.row(i)[y] = v;
          lists.offer(i, y, v, 1.0, [v] { return v; });
          return v;
        },
        [&](std::int64_t i) { d_.prefetch(i, y); }, square_grain);
  }

 private:
  // Active clusters per task: fewer than for the condensed layout, as a renewal here waits on
  // one line across rows per cluster, and more threads wait on more lines at once.
  static constexpr std::size_t square_grain = 256;

  Square<double> d_;
  Update update_;
};

class FilteredWardDistances {
 public:
  // The relative error allowed a stored distance: its first estimate (estimate_error), its
  // rounding to single precision and the rounding carried by the updates (together below 5e-7
  // on generated module data, 200 times less).
  static constexpr double tolerance = 1e-4;
  // Clusters of a scan measured exactly: enough to answer a while, few enough that measuring
  // (each as long as a row of the data) stays small.
  static constexpr std::size_t most_measured = 16;
  static_assert(most_measured < kept_neighbours);

  FilteredWardDistances(const RowMatrix& x, Triangle<float> d)
      : d_(std::move(d)), update_(d_.size()), centroids_(x) {}
  static std::size_t bytes(std::size_t rows, std::size_t cols) {
    return Triangle<float>::bytes(rows) + Centroids::bytes(rows, cols);
  }
  double distance(std::int64_t x, std::int64_t y) const { return centroids_.ward_distance(x, y); }
  Found neighbours(std::int64_t x, const std::vector<std::int64_t>& active) const {
    const Scan s = scan_active(
        active, [&](std::int64_t i) { return i == x ? infinity : static_cast<double>(d_.get(x, i)); },
        [&](std::int64_t i) { prefetch_across(d_, x, i); });
    return settled(x, s, active);
  }
  RenewedScan merge(std::int64_t x, std::int64_t y, double d_xy, std::int64_t nx, std::int64_t ny,
                    const std::vector<std::int64_t>& size, const std::vector<std::int64_t>& active,
                    NeighbourLists& lists) {
    centroids_.merge(x, y);
    return scan_active<RenewedScan>(
        active,
        [&](std::int64_t i) {
          if (i == y) return infinity;
          float* d_yi = d_.at(y, i);
          float f = static_cast<float>(update_(d_.get(x, i), *d_yi, d_xy, nx, ny, size[i]));
          lists.offer(i, y, f, 1.0 + tolerance, [&] {
            const double exact = centroids_.ward_distance(i, y);
            f = static_cast<float>(exact);  // measured anyway: keep it
            return exact;
          });
          *d_yi = f;
          return static_cast<double>(f);
        },
        [&](std::int64_t i) {
          prefetch_across(d_, x, i);
          prefetch_across(d_, y, i);
        });
  }
  // x's neighbours, in exact distances, from a scan of its stored ones: the scan's first ones
  // are measured, and every other cluster is stored at least as far as the next one, so its
  // exact distance is at least that over 1 + tolerance.
  template <std::size_t scanned>
  Found settled(std::int64_t x, const Smallest<scanned>& s, const std::vector<std::int64_t>& active) const {
    constexpr std::size_t measured = std::min(scanned - 1, most_measured);
    const Candidate& next = s.first[measured];
    const Candidate bound = next.value == infinity ? Candidate{infinity, std::numeric_limits<std::int64_t>::max()}
                                                   : Candidate{next.value / (1.0 + tolerance), -1};
    Scan exact;
    for (std::size_t k = 0; k < measured; ++k)
      if (s.first[k].value < infinity) exact.add({centroids_.ward_distance(x, s.first[k].index), s.first[k].index});
    Found n;
    for (std::size_t k = 0; k < measured; ++k)
      if (before(exact.first[k], bound)) n.near[n.count++] = exact.first[k];
    n.bound = bound;
    if (n.count > 0) return n;
    // Near ties among the first ones: measure every cluster stored within the tolerance of the
    // nearest; the rest are surely farther than all of them.
    const double limit = s.first[0].value * (1.0 + 3.0 * tolerance);
    exact = scan_active(
        active,
        [&](std::int64_t i) {
          return i != x && d_.get(x, i) <= limit ? centroids_.ward_distance(x, i) : infinity;
        },
        [&](std::int64_t i) { prefetch_across(d_, x, i); });
    n = Found::of(exact);
    const Candidate outside{limit / (1.0 + tolerance), std::numeric_limits<std::int64_t>::max()};
    if (before(outside, n.bound)) {
      n.bound = outside;
      while (n.count > 0 && !before(n.near[n.count - 1], outside)) --n.count;
    }
    return n;
  }

 private:
  Triangle<float> d_;
  WardUpdate update_;
  Centroids centroids_;
};

class CentroidDistances {
 public:
  explicit CentroidDistances(const RowMatrix& x) : centroids_(x) {}
  double distance(std::int64_t x, std::int64_t y) const { return centroids_.ward_distance(x, y); }
  Found neighbours(std::int64_t x, const std::vector<std::int64_t>& active) const {
    return Found::of(scan_active(
        active, [&](std::int64_t i) { return i == x ? infinity : centroids_.ward_distance(x, i); },
        [](std::int64_t) {}));
  }
  template <std::size_t scanned>
  Found settled(std::int64_t, const Smallest<scanned>& s, const std::vector<std::int64_t>&) const {
    return Found::of(s);
  }
  RenewedScan merge(std::int64_t x, std::int64_t y, double, std::int64_t, std::int64_t,
                    const std::vector<std::int64_t>&, const std::vector<std::int64_t>& active,
                    NeighbourLists& lists) {
    centroids_.merge(x, y);
    return scan_active<RenewedScan>(
        active,
        [&](std::int64_t i) {
          if (i == y) return infinity;
          const double v = centroids_.ward_distance(i, y);
          lists.offer(i, y, v, 1.0, [v] { return v; });
          return v;
        },
        [](std::int64_t) {});
  }

 private:
  Centroids centroids_;
};

}  // namespace kalvora::stats::detail
