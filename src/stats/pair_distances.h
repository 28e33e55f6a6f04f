#pragma once
// Stored pairwise distances in scipy's condensed layout (pair i < j at
// n i - i (i + 1) / 2 + j - i - 1), computed in scipy's own order of operations.

#include <cstdint>
#include <memory>

#include "stats/linkage.h"

namespace kalvora::stats::detail {

class Condensed {
 public:
  explicit Condensed(std::int64_t n);
  std::int64_t size() const { return n_; }
  static std::int64_t index(std::int64_t n, std::int64_t i, std::int64_t j) {
    if (i > j) std::swap(i, j);
    return n * i - i * (i + 1) / 2 + (j - i - 1);
  }
  double distance(std::int64_t i, std::int64_t j) const { return d_[index(n_, i, j)]; }
  double& at(std::int64_t i, std::int64_t j) { return d_[index(n_, i, j)]; }
  // The pairs of row i with the rows after it, in order.
  double* row_tail(std::int64_t i) { return d_.get() + index(n_, i, i + 1); }
  // Whether every distance is finite (scipy's linkage refuses any other).
  bool all_finite() const;

 private:
  std::int64_t n_;
  std::unique_ptr<double[]> d_;  // left uninitialised: every pair is written once
};

// pdist(X, "euclidean"): per pair, the squared differences summed in column order.
Condensed euclidean_distances(const RowMatrix& x);
// pdist(X, "correlation"): rows centred on numpy's mean, then 1 - cosine, clipped to [0, 2].
Condensed correlation_distances(const RowMatrix& x);

}  // namespace kalvora::stats::detail
