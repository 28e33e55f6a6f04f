#include "stats/pair_distances.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "errors/stop.h"
#include "stats/zscore.h"

namespace kalvora::stats::detail {

namespace {

constexpr std::size_t lanes = 8;
constexpr std::size_t huge_page = std::size_t{2} << 20;

// Two lanes of doubles; each lane does exactly the scalar arithmetic.
typedef double Pair2 __attribute__((vector_size(16)));
constexpr std::size_t vectors = lanes / 2;

// Every pair i < j: `term(u_k, v_k)` summed over the columns in order, then `finish(i, j, sum)`
// stored. Columns of eight rows j are laid side by side, so eight sums advance together.
template <class Out, class Term, class Finish>
void tiled_pairs(const RowMatrix& x, Out& out, const Term& term, const Finish& finish) {
  const std::size_t n = x.rows, m = x.cols, blocks = (n + lanes - 1) / lanes;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, blocks, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    std::vector<Pair2> block(m * vectors);
    for (std::size_t b = r.begin(); b < r.end(); ++b) {
      throw_if_stopped();
      const std::size_t j0 = b * lanes, width = std::min(lanes, n - j0);
      for (std::size_t l = 0; l < lanes; ++l)
        for (std::size_t k = 0; k < m; ++k) block[k * vectors + l / 2][l % 2] = l < width ? x.row(j0 + l)[k] : 0.0;
      for (std::size_t i = 0; i + 1 < j0 + width; ++i) {
        Pair2 sum[vectors] = {};
        const double* u = x.row(i);
        for (std::size_t k = 0; k < m; ++k) {
          const Pair2 uk = {u[k], u[k]};
          const Pair2* v = block.data() + k * vectors;
          for (std::size_t q = 0; q < vectors; ++q) sum[q] += term(uk, v[q]);
        }
        for (std::size_t l = 0; l < width; ++l)
          if (j0 + l > i)
            out.set(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j0 + l), finish(i, j0 + l, sum[l / 2][l % 2]));
      }
    }
  });
}

template <class Get>
bool finite_values(std::int64_t count, const Get& get) {
  return tbb::parallel_reduce(
      tbb::blocked_range<std::int64_t>(0, count, 1 << 16), true,
      [&](const tbb::blocked_range<std::int64_t>& r, bool ok) {
        for (std::int64_t k = r.begin(); ok && k < r.end(); ++k) ok = std::isfinite(get(k));
        return ok;
      },
      [](bool a, bool b) { return a && b; });
}

}  // namespace

BigArray big_array(std::size_t count) {
  const std::size_t bytes = std::max<std::size_t>(count * sizeof(double), 1);
  const std::size_t rounded = (bytes + huge_page - 1) / huge_page * huge_page;
  auto* p = static_cast<double*>(std::aligned_alloc(huge_page, rounded));
  if (!p) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages the memory works the same
  return BigArray(p);
}

Condensed::Condensed(std::int64_t n) : n_(n), d_(big_array(static_cast<std::size_t>(n * (n - 1) / 2))) {}

bool Condensed::all_finite() const {
  return finite_values(n_ * (n_ - 1) / 2, [&](std::int64_t k) { return d_[k]; });
}

Square::Square(std::int64_t n) : n_(n), d_(big_array(static_cast<std::size_t>(n * n))) {
  for (std::int64_t i = 0; i < n; ++i) d_[i * n + i] = 0.0;
}

bool Square::all_finite() const {
  return finite_values(n_ * n_, [&](std::int64_t k) { return d_[k]; });
}

template <class Out>
void euclidean_distances(const RowMatrix& x, Out& out) {
  tiled_pairs(
      x, out,
      [](Pair2 u, Pair2 v) {
        const Pair2 diff = u - v;
        return diff * diff;
      },
      [](std::size_t, std::size_t, double sum) { return std::sqrt(sum); });
}

template <class Out>
void correlation_distances(const RowMatrix& x, Out& out) {
  std::vector<double> centred(x.values.begin(), x.values.end());
  std::vector<double> norms(x.rows);
  tbb::parallel_for(std::size_t{0}, x.rows, [&](std::size_t r) {
    double* row = centred.data() + r * x.cols;
    const double mean = numpy_mean({row, x.cols});
    double squares = 0.0;
    for (std::size_t k = 0; k < x.cols; ++k) row[k] -= mean;
    for (std::size_t k = 0; k < x.cols; ++k) squares += row[k] * row[k];
    norms[r] = std::sqrt(squares);
  });
  tiled_pairs(
      RowMatrix{centred, x.rows, x.cols}, out, [](Pair2 u, Pair2 v) { return u * v; },
      [&](std::size_t i, std::size_t j, double dot) {
        double cosine = dot / (norms[i] * norms[j]);
        if (std::fabs(cosine) > 1.0) cosine = std::copysign(1.0, cosine);  // rounding past +-1
        return 1.0 - cosine;
      });
}

template void euclidean_distances(const RowMatrix&, Condensed&);
template void euclidean_distances(const RowMatrix&, Square&);
template void correlation_distances(const RowMatrix&, Condensed&);
template void correlation_distances(const RowMatrix&, Square&);

}  // namespace kalvora::stats::detail
