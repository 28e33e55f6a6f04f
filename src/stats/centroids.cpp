/*
 * Keeps each cluster's centroid either as its data row, for an observation, or in a reused slab
 * row, for a merged cluster. Ward's distance is computed from two centroids and their sizes, and
 * merge combines two clusters' centroids.
 */
#include "stats/centroids.h"

#include <cmath>

namespace kalvora::stats::detail {

Centroids::Centroids(const RowMatrix& x)
    : x_(x), slab_(new double[(x.rows / 2 + 1) * x.cols]), slot_(x.rows, -1), size_(x.rows, 1) {
  // Pushing the slots in descending order makes back() hand out slot 0 first.
  for (std::int64_t s = static_cast<std::int64_t>(x.rows / 2); s >= 0; --s) free_.push_back(s);
}

const double* Centroids::centroid(std::int64_t a) const {
  return slot_[a] < 0 ? x_.row(static_cast<std::size_t>(a)) : slab_.get() + slot_[a] * x_.cols;
}

double Centroids::ward_distance(std::int64_t a, std::int64_t b) const {
  const double* u = centroid(a);
  const double* v = centroid(b);
  double s = 0.0;
  for (std::size_t k = 0; k < x_.cols; ++k) {
    const double diff = u[k] - v[k];
    s += diff * diff;
  }
  const double na = static_cast<double>(size_[a]), nb = static_cast<double>(size_[b]);
  // Two observations skip the scale factor, since 2*1*1/(1+1) is 1, leaving the plain Euclidean
  // distance.
  if (na == 1 && nb == 1) return std::sqrt(s);
  return std::sqrt(2.0 * na * nb / (na + nb) * s);
}

void Centroids::merge(std::int64_t x, std::int64_t y) {
  // The new slot is taken before x's and y's slots are freed, so both centroids stay intact while
  // they are read.
  const std::int64_t slot = free_.back();
  free_.pop_back();
  const double* cx = centroid(x);
  const double* cy = centroid(y);
  double* c = slab_.get() + slot * x_.cols;
  const double nx = static_cast<double>(size_[x]), ny = static_cast<double>(size_[y]), total = nx + ny;
  for (std::size_t k = 0; k < x_.cols; ++k) c[k] = (nx * cx[k] + ny * cy[k]) / total;
  for (const std::int64_t gone : {x, y})
    if (slot_[gone] >= 0) free_.push_back(slot_[gone]);
  slot_[x] = -1;
  slot_[y] = slot;
  size_[y] += size_[x];
  // A size of 0 marks x as absorbed; y now carries the merged cluster.
  size_[x] = 0;
}

}  // namespace kalvora::stats::detail
