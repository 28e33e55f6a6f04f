#include "stats/linkage.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include <tbb/parallel_for.h>

#include "stats/nn_chain.h"
#include "stats/pair_distances.h"

namespace kalvora::stats {

namespace {

// Lance-Williams updates with scipy's operands and order of operations.
struct WardUpdate {
  double operator()(double d_xi, double d_yi, double d_xy, std::int64_t nx, std::int64_t ny, std::int64_t ni) const {
    const double t = 1.0 / static_cast<double>(nx + ny + ni);
    return std::sqrt(static_cast<double>(ni + nx) * t * d_xi * d_xi + static_cast<double>(ni + ny) * t * d_yi * d_yi -
                     static_cast<double>(ni) * t * d_xy * d_xy);
  }
};
struct AverageUpdate {
  double operator()(double d_xi, double d_yi, double, std::int64_t nx, std::int64_t ny, std::int64_t) const {
    return (static_cast<double>(nx) * d_xi + static_cast<double>(ny) * d_yi) / static_cast<double>(nx + ny);
  }
};

// Runs `body(i)` for every active cluster, in parallel when there are many.
template <class Body>
void for_active(const std::vector<std::int64_t>& active, const Body& body) {
  if (active.size() < 2 * detail::parallel_grain) {
    for (std::int64_t i : active) body(i);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, active.size(), detail::parallel_grain),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t k = r.begin(); k < r.end(); ++k) body(active[k]);
                    });
}

Linkage sorted_and_relabelled(Linkage merges, std::int64_t n);

// Distances stored once (in `Layout`) and renewed by the Lance-Williams formula of the method.
template <class Layout, class Update>
class StoredDistances {
 public:
  explicit StoredDistances(std::int64_t n) : d_(n) {}
  Layout& layout() { return d_; }
  double distance(std::int64_t x, std::int64_t i) const { return d_.distance(x, i); }
  void merge(std::int64_t x, std::int64_t y, double d_xy, std::int64_t nx, std::int64_t ny,
             const std::vector<std::int64_t>& size, const std::vector<std::int64_t>& active) {
    for_active(active, [&](std::int64_t i) {
      if (i == y) return;
      // Rows x and y are read along (the square layout keeps them contiguous).
      d_.set(i, y, Update{}(d_.distance(x, i), d_.distance(y, i), d_xy, nx, ny, size[i]));
    });
  }

 private:
  Layout d_;
};

// The square layout reads a cluster's distances along one row; it is used while it takes at
// most half the budget, the condensed one (half its size) up to the whole budget.
bool square_fits(std::size_t n, std::size_t budget) { return n * n * sizeof(double) <= budget / 2; }

template <class Update, class Fill>
Linkage stored_linkage(std::size_t rows, std::size_t budget, const Fill& fill) {
  const auto n = static_cast<std::int64_t>(rows);
  auto run = [&](auto& store) {
    fill(store.layout());
    if (!store.layout().all_finite())
      throw std::invalid_argument("linkage: a distance is not finite (a constant row or a missing value)");
    return sorted_and_relabelled(detail::chain_merges(store, n), n);
  };
  if (square_fits(rows, budget)) {
    StoredDistances<detail::Square, Update> store(n);
    return run(store);
  }
  StoredDistances<detail::Condensed, Update> store(n);
  return run(store);
}

// Ward distances from the clusters' centroids and sizes, for matrices whose stored distances
// would not fit: d(a, b) = sqrt(2 na nb / (na + nb)) |ca - cb|, the value the stored update
// reaches by recurrence.
class CentroidDistances {
 public:
  explicit CentroidDistances(const RowMatrix& x)
      : cols_(x.cols), centroid_(x.values.begin(), x.values.end()), size_(x.rows, 1) {}
  double distance(std::int64_t a, std::int64_t b) const {
    const double* u = centroid_.data() + a * cols_;
    const double* v = centroid_.data() + b * cols_;
    double s = 0.0;
    for (std::size_t k = 0; k < cols_; ++k) {
      const double diff = u[k] - v[k];
      s += diff * diff;
    }
    const double na = static_cast<double>(size_[a]), nb = static_cast<double>(size_[b]);
    if (na == 1 && nb == 1) return std::sqrt(s);
    return std::sqrt(2.0 * na * nb / (na + nb) * s);
  }
  void merge(std::int64_t x, std::int64_t y, double, std::int64_t nx, std::int64_t ny,
             const std::vector<std::int64_t>&, const std::vector<std::int64_t>&) {
    double* cx = centroid_.data() + x * cols_;
    double* cy = centroid_.data() + y * cols_;
    const double total = static_cast<double>(nx + ny);
    for (std::size_t k = 0; k < cols_; ++k)
      cy[k] = (static_cast<double>(nx) * cx[k] + static_cast<double>(ny) * cy[k]) / total;
    size_[y] = nx + ny;
  }

 private:
  std::size_t cols_;
  std::vector<double> centroid_;
  std::vector<std::int64_t> size_;
};

// scipy's last two steps: merges sorted by height (stable), then each side renamed to the
// cluster it belongs to by then (observation, or n + the merge that made it), smaller first.
Linkage sorted_and_relabelled(Linkage merges, std::int64_t n) {
  std::stable_sort(merges.begin(), merges.end(), [](const Merge& a, const Merge& b) { return a.height < b.height; });
  std::vector<std::int64_t> parent(static_cast<std::size_t>(2 * n - 1));
  std::iota(parent.begin(), parent.end(), std::int64_t{0});
  std::vector<std::int64_t> size(static_cast<std::size_t>(2 * n - 1), 1);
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
    parent[a] = parent[b] = next;
    size[next] = size[a] + size[b];
    m.size = size[next];
    ++next;
  }
  return merges;
}

void check_rows(const RowMatrix& x) {
  if (x.rows < 2) throw std::invalid_argument("linkage needs at least 2 observations, got " + std::to_string(x.rows));
  if (x.values.size() != x.rows * x.cols) throw std::invalid_argument("linkage: matrix size does not match its shape");
}

std::string limit_text(std::size_t bytes) {
  return bytes >= (1u << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

std::size_t condensed_bytes(std::size_t n) { return n < 2 ? 0 : n * (n - 1) / 2 * sizeof(double); }

bool ward_fits(std::size_t n, std::size_t cols, std::size_t budget) {
  return condensed_bytes(n) <= budget || n * cols * sizeof(double) <= budget;
}

Linkage ward_linkage(const RowMatrix& x, std::size_t budget) {
  check_rows(x);
  for (double v : x.values)
    if (!std::isfinite(v)) throw std::invalid_argument("linkage: the observations hold a value that is not finite");
  const auto n = static_cast<std::int64_t>(x.rows);
  if (condensed_bytes(x.rows) <= budget)
    return stored_linkage<WardUpdate>(x.rows, budget, [&](auto& d) { detail::euclidean_distances(x, d); });
  if (!ward_fits(x.rows, x.cols, budget))
    throw std::length_error("Clustering " + std::to_string(x.rows) + " features of " + std::to_string(x.cols) +
                            " values needs more than the memory limit of " + limit_text(budget) + ".");
  CentroidDistances store(x);
  return sorted_and_relabelled(detail::chain_merges(store, n), n);
}

Linkage average_correlation_linkage(const RowMatrix& x, std::size_t budget) {
  check_rows(x);
  if (condensed_bytes(x.rows) > budget)
    throw std::length_error("Clustering " + std::to_string(x.rows) + " rows needs " +
                            limit_text(condensed_bytes(x.rows)) + " of distances, above the memory limit of " +
                            limit_text(budget) + ".");
  return stored_linkage<AverageUpdate>(x.rows, budget, [&](auto& d) { detail::correlation_distances(x, d); });
}

}  // namespace kalvora::stats
