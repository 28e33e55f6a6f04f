#include "stats/pair_distances.h"

#include "stats/zscore.h"

#include <cmath>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

namespace kalvora::stats::detail {

namespace {

// Row i's pairs with every later row, one row per task chunk; `pair(i, j)` gives a distance.
template <class Pair>
void fill_pairs(Condensed& d, const Pair& pair) {
  const std::int64_t n = d.size();
  tbb::parallel_for(tbb::blocked_range<std::int64_t>(0, n - 1, 16), [&](const tbb::blocked_range<std::int64_t>& r) {
    for (std::int64_t i = r.begin(); i < r.end(); ++i) {
      double* out = d.row_tail(i);
      for (std::int64_t j = i + 1; j < n; ++j) *out++ = pair(i, j);
    }
  });
}

double dot(const double* u, const double* v, std::size_t n) {
  double s = 0.0;
  for (std::size_t k = 0; k < n; ++k) s += u[k] * v[k];
  return s;
}

}  // namespace

Condensed::Condensed(std::int64_t n) : n_(n), d_(new double[static_cast<std::size_t>(n * (n - 1) / 2)]) {}

bool Condensed::all_finite() const {
  const std::int64_t m = n_ * (n_ - 1) / 2;
  return tbb::parallel_reduce(
      tbb::blocked_range<std::int64_t>(0, m, 1 << 16), true,
      [&](const tbb::blocked_range<std::int64_t>& r, bool ok) {
        for (std::int64_t k = r.begin(); ok && k < r.end(); ++k) ok = std::isfinite(d_[k]);
        return ok;
      },
      [](bool a, bool b) { return a && b; });
}

Condensed euclidean_distances(const RowMatrix& x) {
  Condensed d(static_cast<std::int64_t>(x.rows));
  fill_pairs(d, [&](std::int64_t i, std::int64_t j) {
    const double* u = x.row(static_cast<std::size_t>(i));
    const double* v = x.row(static_cast<std::size_t>(j));
    double s = 0.0;
    for (std::size_t k = 0; k < x.cols; ++k) {
      const double diff = std::abs(u[k] - v[k]);
      s += diff * diff;
    }
    return std::sqrt(s);
  });
  return d;
}

Condensed correlation_distances(const RowMatrix& x) {
  std::vector<double> centred(x.values.begin(), x.values.end());
  std::vector<double> norms(x.rows);
  tbb::parallel_for(std::size_t{0}, x.rows, [&](std::size_t r) {
    double* row = centred.data() + r * x.cols;
    const double mean = numpy_mean({row, x.cols});
    for (std::size_t k = 0; k < x.cols; ++k) row[k] -= mean;
    norms[r] = std::sqrt(dot(row, row, x.cols));
  });
  Condensed d(static_cast<std::int64_t>(x.rows));
  fill_pairs(d, [&](std::int64_t i, std::int64_t j) {
    double cosine = dot(centred.data() + i * x.cols, centred.data() + j * x.cols, x.cols) / (norms[i] * norms[j]);
    if (std::fabs(cosine) > 1.0) cosine = std::copysign(1.0, cosine);  // rounding past +-1
    return 1.0 - cosine;
  });
  return d;
}

}  // namespace kalvora::stats::detail
