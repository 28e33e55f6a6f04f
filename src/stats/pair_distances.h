#pragma once
// Stored pairwise distances. Each pair's sum is scipy's own (pair_sums.h), so a double matrix
// holds exactly the distances scipy's linkage starts from.
// Layout: the upper triangle (d(i, j) for i < j, about half a square matrix) in bands of as many
// rows as one cache line holds values; within a band, the band's values of one column lie side
// by side. A cluster's distances to the clusters above it are read along its band, those to the
// clusters below it across bands, where one cache line brings the distances of a whole band:
// reading across rows, the slow direction, costs a line per band instead of a line per row.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "stats/linkage.h"
#include "stats/neighbours.h"

namespace kalvora::stats::detail {

// Large arrays on huge pages where the system offers them, left uninitialised.
struct FreeArray {
  void operator()(void* p) const { std::free(p); }
};
void* big_array(std::size_t bytes);

template <class T>
class Triangle {
 public:
  static constexpr std::int64_t band = 64 / sizeof(T);

  explicit Triangle(std::int64_t n) : n_(n), start_(static_cast<std::size_t>(n / band + 1)) {
    for (std::size_t b = 1; b < start_.size(); ++b) start_[b] = start_[b - 1] + band_values(n, b - 1);
    d_.reset(static_cast<T*>(big_array(bytes(static_cast<std::size_t>(n)))));
  }
  static std::size_t bytes(std::size_t n) {
    std::size_t values = 0;
    for (std::size_t b = 0; b * band < n; ++b) values += band_values(static_cast<std::int64_t>(n), b);
    return values * sizeof(T);
  }
  std::int64_t size() const { return n_; }
  T get(std::int64_t i, std::int64_t j) const { return d_.get()[offset(i, j)]; }
  void set(std::int64_t i, std::int64_t j, T v) { d_.get()[offset(i, j)] = v; }
  void prefetch(std::int64_t i, std::int64_t j) const { __builtin_prefetch(d_.get() + offset(i, j)); }

 private:
  // Band b holds rows [b band, (b + 1) band) against columns [b band, n).
  static std::size_t band_values(std::int64_t n, std::size_t b) {
    return static_cast<std::size_t>(n - static_cast<std::int64_t>(b) * band) * band;
  }
  std::int64_t offset(std::int64_t i, std::int64_t j) const {
    if (i > j) std::swap(i, j);
    const std::int64_t b = i / band, first = b * band;
    return start_[static_cast<std::size_t>(b)] + (j - first) * band + (i - first);
  }

  std::int64_t n_;
  std::vector<std::int64_t> start_;  // each band's first value
  std::unique_ptr<T, FreeArray> d_;  // every pair is written once before it is read
};

// pdist(X, "euclidean") into `out`, each value rounded to T, and each observation's nearest ones
// by the stored values into `first` (one Scan per row), so that the chain starts knowing them.
// Returns whether every distance is finite (scipy's linkage refuses any other). Asks the stop
// request between blocks.
template <class T>
bool euclidean_distances(const RowMatrix& x, Triangle<T>& out, std::vector<Scan>& first);
// pdist(X, "correlation"): rows centred on numpy's mean, then 1 - cosine (clipped to +-1).
bool correlation_distances(const RowMatrix& x, Triangle<double>& out, std::vector<Scan>& first);

}  // namespace kalvora::stats::detail
