#pragma once
// Agglomerative hierarchical clustering that reproduces scipy.cluster.hierarchy (1.10):
// `linkage` by the nearest-neighbour chain with its tie rules (the previous link of the chain
// wins a tie, then the lowest index), its stable sort of the merges by height and its
// relabelling, then `leaves_list` and `fcluster(..., criterion="maxclust")` on the result.
//
// Observations are the rows of a row-major matrix. Distances are computed in scipy's own order
// of operations, so merges, leaves and flat clusters come out the same, ties included. The
// linkage and the distances ask the stop request (errors/stop.h) as they go.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kalvora::stats {

// A row-major matrix viewed in place: `rows` observations of `cols` values each.
struct RowMatrix {
  std::span<const double> values;
  std::size_t rows = 0;
  std::size_t cols = 0;
  const double* row(std::size_t r) const { return values.data() + r * cols; }
};

// One merge of scipy's linkage matrix Z: clusters `left` < `right` (an observation i < n, or the
// cluster made by merge k as n + k), their distance, and the size of the new cluster.
struct Merge {
  std::int64_t left = 0;
  std::int64_t right = 0;
  double height = 0.0;
  std::int64_t size = 0;
};
using Linkage = std::vector<Merge>;

// The working memory a linkage may use by default: 2.5 GiB (the stored distances of 25,000
// observations in double precision, of 35,000 in single).
inline constexpr std::size_t default_linkage_memory = std::size_t{5} << 29;

// Bytes of the stored distance matrix of n observations: n (n - 1) / 2 doubles, or n^2 for both
// halves (used for fewer observations, see ward_linkage).
std::size_t condensed_bytes(std::size_t n);
std::size_t square_bytes(std::size_t n);
// How Ward's linkage of n observations of `cols` values keeps its distances within `budget`
// (see ward_linkage): the first way that fits, or none.
enum class WardDistances { square, stored, filtered, centroids, too_large };
WardDistances ward_distances(std::size_t n, std::size_t cols, std::size_t budget = default_linkage_memory);
// Whether Ward's linkage fits in `budget` at all: at least the centroids of the merged clusters
// ((n / 2 + 1) x cols doubles).
bool ward_fits(std::size_t n, std::size_t cols, std::size_t budget = default_linkage_memory);

// linkage(X, method="ward") on Euclidean distances, in the first way that fits in `budget`:
//  - the distances stored in double precision: scipy's exact arithmetic (for up to 12,000
//    observations both halves of the matrix, when they fit, so that rows are read along);
//  - the distances stored in single precision, only to narrow the candidates, with every choice
//    of the chain taken on Ward's distance computed from the clusters' centroids in double;
//  - no distances stored: every one from the centroids (slow: n^2 x cols per pass).
// The last two make scipy's merges up to rounding in the last bits of a distance (two candidate
// merges closer than that may be taken in the other order). Throws std::length_error naming the
// limit when not even the centroids fit, std::invalid_argument for fewer than 2 rows or a value
// that is not finite.
Linkage ward_linkage(const RowMatrix& x, std::size_t budget = default_linkage_memory);

// linkage(X, method="average", metric="correlation"): average linkage on 1 - Pearson
// correlation of the rows (centred with numpy's mean). Throws std::length_error naming the
// limit when the stored distances do not fit in `budget`, std::invalid_argument for fewer than
// 2 rows or a distance that is not finite (a constant row, a value that is not finite).
Linkage average_correlation_linkage(const RowMatrix& x, std::size_t budget = default_linkage_memory);

// leaves_list(Z): the observations from left to right (pre-order, left child first).
std::vector<std::int64_t> leaves_list(const Linkage& z);

// fcluster(Z, max_clusters, criterion="maxclust"): flat cluster labels from 1, at most
// `max_clusters` of them, numbered in scipy's traversal order. Throws std::invalid_argument
// when `max_clusters` is below 1.
std::vector<std::int64_t> fcluster_maxclust(const Linkage& z, std::int64_t max_clusters);

}  // namespace kalvora::stats
