#pragma once
// Cluster centroids for Ward's linkage, and Ward's distance computed from them:
//   d(a, b) = sqrt(2 na nb / (na + nb)) |ca - cb|,
// the value scipy's Lance-Williams update reaches by recurrence (equal up to rounding in the
// last bits; between two observations it is scipy's own pdist value, bit for bit).
// An observation's centroid is its row of the data; merged clusters keep theirs in a slab of
// n / 2 + 1 rows (no more merged clusters are alive at once).

#include <cstdint>
#include <memory>
#include <vector>

#include "stats/linkage.h"

namespace kalvora::stats::detail {

class Centroids {
 public:
  explicit Centroids(const RowMatrix& x);
  static std::size_t bytes(std::size_t rows, std::size_t cols) { return (rows / 2 + 1) * cols * sizeof(double); }

  double ward_distance(std::int64_t a, std::int64_t b) const;
  // Cluster x joins y: y's centroid becomes the weighted mean of both, x's is dropped.
  void merge(std::int64_t x, std::int64_t y);

 private:
  const double* centroid(std::int64_t a) const;

  RowMatrix x_;
  std::unique_ptr<double[]> slab_;  // rows are written before they are read
  std::vector<std::int64_t> slot_;  // a cluster's slab row, -1 for an observation
  std::vector<std::int64_t> free_;  // slab rows not in use
  std::vector<std::int64_t> size_;
};

}  // namespace kalvora::stats::detail
