#pragma once
// Stored pairwise distances. Each pair's sum is scipy's own (pair_sums.h), so a double matrix
// holds exactly the distances scipy's linkage starts from. Two layouts:
//  - Triangle: scipy's condensed matrix, d(i, j) for i < j at n i - i (i + 1) / 2 + j - i - 1,
//    half a square matrix. A cluster's distances to the clusters above it are read along its
//    row, those to the clusters below it across rows (a cache line each, which the scans ask
//    for ahead);
//  - Square: both halves, every cluster's distances read along its own row, at twice the
//    memory; a renewed distance is written twice (along its row and across the others).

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
  explicit Triangle(std::int64_t n)
      : n_(n), d_(static_cast<T*>(big_array(bytes(static_cast<std::size_t>(n))))) {}
  static std::size_t bytes(std::size_t n) { return n < 2 ? 0 : n * (n - 1) / 2 * sizeof(T); }
  std::int64_t size() const { return n_; }
  T get(std::int64_t i, std::int64_t j) const { return d_.get()[offset(i, j)]; }
  void set(std::int64_t i, std::int64_t j, T v) { d_.get()[offset(i, j)] = v; }
  T* at(std::int64_t i, std::int64_t j) { return d_.get() + offset(i, j); }
  // Asks the cache for d(i, j) ahead of use. The empty volatile statement keeps the request: the
  // compiler counts a prefetch alone as no effect, and may drop a call that only prefetches.
  void prefetch(std::int64_t i, std::int64_t j) const {
    const T* p = d_.get() + offset(i, j);
    __builtin_prefetch(p);
    asm volatile("" : : "r"(p));
  }
  // Row i to the right of the diagonal: d(i, j) for j > i at [j - i - 1].
  T* right_of(std::int64_t i) { return d_.get() + offset(i, i + 1); }

 private:
  std::int64_t offset(std::int64_t i, std::int64_t j) const {
    if (i > j) std::swap(i, j);
    return n_ * i - i * (i + 1) / 2 + j - i - 1;
  }

  std::int64_t n_;
  std::unique_ptr<T, FreeArray> d_;  // every pair is written once before it is read
};

// Observations up to which both halves are kept, when the budget allows.
inline constexpr std::size_t square_rows = 12000;

template <class T>
class Square {
 public:
  explicit Square(std::int64_t n)
      : n_(n), d_(static_cast<T*>(big_array(bytes(static_cast<std::size_t>(n))))) {}
  static std::size_t bytes(std::size_t n) { return n * n * sizeof(T); }
  std::int64_t size() const { return n_; }
  T get(std::int64_t i, std::int64_t j) const { return d_.get()[i * n_ + j]; }
  void set(std::int64_t i, std::int64_t j, T v) { d_.get()[i * n_ + j] = d_.get()[j * n_ + i] = v; }
  // d(i, j) for every j at [j] (the diagonal is never written).
  T* row(std::int64_t i) { return d_.get() + i * n_; }
  const T* row(std::int64_t i) const { return d_.get() + i * n_; }
  // Asks the cache for d(i, j) ahead of use (see Triangle::prefetch).
  void prefetch(std::int64_t i, std::int64_t j) const {
    const T* p = d_.get() + i * n_ + j;
    __builtin_prefetch(p);
    asm volatile("" : : "r"(p));
  }

 private:
  std::int64_t n_;
  std::unique_ptr<T, FreeArray> d_;  // every pair is written once before it is read
};

// pdist(X, "euclidean") into `out`, and each observation's nearest ones by the stored values into
// `first` (one Scan per row), so that the chain starts knowing them. Returns whether every
// distance is finite (scipy's linkage refuses any other). Asks the stop request between blocks.
bool euclidean_distances(const RowMatrix& x, Triangle<double>& out, std::vector<Scan>& first);
bool euclidean_distances(const RowMatrix& x, Square<double>& out, std::vector<Scan>& first);
// The same distances within a relative error of `estimate_error`, three times faster: from
// |u|^2 + |v|^2 - 2 u.v with fused products, a pair too close for that cancellation summed as
// scipy does instead; rounded to single precision.
inline constexpr double estimate_error = 1e-6;
bool estimated_distances(const RowMatrix& x, Triangle<float>& out, std::vector<Scan>& first);
// pdist(X, "correlation"): rows centred on numpy's mean, then 1 - cosine (clipped to +-1).
bool correlation_distances(const RowMatrix& x, Triangle<double>& out, std::vector<Scan>& first);
bool correlation_distances(const RowMatrix& x, Square<double>& out, std::vector<Scan>& first);

}  // namespace kalvora::stats::detail
