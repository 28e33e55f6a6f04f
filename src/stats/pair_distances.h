#pragma once
// Stored pairwise distances, computed in scipy's own order of operations: per pair the terms
// are summed one after another in column order, exactly as scipy does, while eight pairs are
// worked on side by side.
// Two layouts: scipy's condensed one (pair i < j at n i - i (i + 1) / 2 + j - i - 1, half the
// memory) and a full square (rows read contiguously, for speed where memory allows).

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "stats/linkage.h"

namespace kalvora::stats::detail {

// Large arrays on huge pages where the system offers them (the chain's scans read across rows).
struct FreeArray {
  void operator()(double* p) const { std::free(p); }
};
using BigArray = std::unique_ptr<double[], FreeArray>;
BigArray big_array(std::size_t count);

class Condensed {
 public:
  explicit Condensed(std::int64_t n);
  static std::int64_t index(std::int64_t n, std::int64_t i, std::int64_t j) {
    if (i > j) std::swap(i, j);
    return n * i - i * (i + 1) / 2 + (j - i - 1);
  }
  double distance(std::int64_t i, std::int64_t j) const { return d_[index(n_, i, j)]; }
  void set(std::int64_t i, std::int64_t j, double v) { d_[index(n_, i, j)] = v; }
  // Whether every distance is finite (scipy's linkage refuses any other).
  bool all_finite() const;

 private:
  std::int64_t n_;
  BigArray d_;  // left uninitialised: every pair is written once
};

class Square {
 public:
  explicit Square(std::int64_t n);
  double distance(std::int64_t i, std::int64_t j) const { return d_[i * n_ + j]; }
  void set(std::int64_t i, std::int64_t j, double v) { d_[i * n_ + j] = d_[j * n_ + i] = v; }
  bool all_finite() const;

 private:
  std::int64_t n_;
  BigArray d_;
};

// pdist(X, "euclidean") into `out`.
template <class Out>
void euclidean_distances(const RowMatrix& x, Out& out);
// pdist(X, "correlation"): rows centred on numpy's mean, then 1 - cosine (clipped to +-1).
template <class Out>
void correlation_distances(const RowMatrix& x, Out& out);

}  // namespace kalvora::stats::detail
