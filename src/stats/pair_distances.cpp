#include "stats/pair_distances.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include "stats/pair_sums.h"
#include "stats/zscore.h"

namespace kalvora::stats::detail {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

// Every pair i < j: `finish(i, j, sum)` stored, the sums of `term` taken in scipy's order, and
// offered to both rows' scans. Returns whether every stored value is finite.
template <class T, class Finish>
bool stored_pairs(const RowMatrix& x, PairTerm term, Triangle<T>& out, std::vector<Scan>& first,
                  const Finish& finish) {
  // Per thread: each row's scan, and the value its last kept candidate holds (most values are
  // farther, and are turned away on that one number).
  struct Scans {
    std::vector<Scan> scan;
    std::vector<double> last;
  };
  std::atomic<bool> finite{true};
  tbb::enumerable_thread_specific<Scans> scans(
      [&] { return Scans{std::vector<Scan>(x.rows), std::vector<double>(x.rows, infinity)}; });
  auto offer = [](Scans& s, std::size_t row, double v, std::size_t other) {
    if (v > s.last[row]) return;
    s.scan[row].add({v, static_cast<std::int64_t>(other)});
    s.last[row] = s.scan[row].first.back().value;
  };
  pair_sums(x, term, [&](const PairBlock& b) {
    Scans& local = scans.local();
    bool ok = true;
    for (std::size_t i = b.i0; i < b.i1; ++i) {
      T* row = out.right_of(static_cast<std::int64_t>(i)) - (i + 1);  // row[j] is d(i, j)
      for (std::size_t j = std::max(b.j0, i + 1); j < b.j1; ++j) {
        const T v = static_cast<T>(finish(i, j, b.sum(i, j)));
        ok = ok && std::isfinite(v);
        row[j] = v;
        offer(local, i, v, j);
        offer(local, j, v, i);
      }
    }
    if (!ok) finite.store(false, std::memory_order_relaxed);
  });
  first.assign(x.rows, Scan{});
  tbb::parallel_for(std::size_t{0}, x.rows, [&](std::size_t i) {
    for (const Scans& local : scans) first[i] = Scan::join(first[i], local.scan[i]);
  });
  return finite.load();
}

// The same into a square: each block written along its rows and across (it is still in cache),
// then each row's scan read along the row, in parallel over rows. Cheaper than offering every
// pair to two scans while storing, where the rows are short enough to be read again.
template <class Finish>
bool stored_pairs(const RowMatrix& x, PairTerm term, Square<double>& out, std::vector<Scan>& first,
                  const Finish& finish) {
  std::atomic<bool> finite{true};
  pair_sums(x, term, [&](const PairBlock& b) {
    bool ok = true;
    for (std::size_t i = b.i0; i < b.i1; ++i)
      for (std::size_t j = std::max(b.j0, i + 1); j < b.j1; ++j) {
        const double v = finish(i, j, b.sum(i, j));
        ok = ok && std::isfinite(v);
        out.set(static_cast<std::int64_t>(i), static_cast<std::int64_t>(j), v);
      }
    if (!ok) finite.store(false, std::memory_order_relaxed);
  });
  first.assign(x.rows, Scan{});
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, x.rows, 16), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) {
      const double* row = out.row(static_cast<std::int64_t>(i));
      Scan& s = first[i];
      double last = infinity;
      for (std::size_t j = 0; j < x.rows; ++j) {
        if (j == i || row[j] > last) continue;
        s.add({row[j], static_cast<std::int64_t>(j)});
        last = s.first.back().value;
      }
    }
  });
  return finite.load();
}

template <class Out>
bool euclidean_into(const RowMatrix& x, Out& out, std::vector<Scan>& first) {
  return stored_pairs(x, PairTerm::squared_difference, out, first,
                      [](std::size_t, std::size_t, double sum) { return std::sqrt(sum); });
}

template <class Out>
bool correlation_into(const RowMatrix& x, Out& out, std::vector<Scan>& first) {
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
  return stored_pairs(RowMatrix{centred, x.rows, x.cols}, PairTerm::product, out, first,
                      [&](std::size_t i, std::size_t j, double dot) {
                        double cosine = dot / (norms[i] * norms[j]);
                        if (std::fabs(cosine) > 1.0) cosine = std::copysign(1.0, cosine);  // rounding past +-1
                        return 1.0 - cosine;
                      });
}

}  // namespace

void* big_array(std::size_t bytes) {
  const std::size_t rounded = (std::max<std::size_t>(bytes, 1) + huge_page - 1) / huge_page * huge_page;
  void* p = std::aligned_alloc(huge_page, rounded);
  if (!p) throw std::bad_alloc();
  madvise(p, rounded, MADV_HUGEPAGE);  // a hint: without huge pages the memory works the same
  return p;
}

bool euclidean_distances(const RowMatrix& x, Triangle<double>& out, std::vector<Scan>& first) {
  return euclidean_into(x, out, first);
}

bool euclidean_distances(const RowMatrix& x, Square<double>& out, std::vector<Scan>& first) {
  return euclidean_into(x, out, first);
}

bool estimated_distances(const RowMatrix& x, Triangle<float>& out, std::vector<Scan>& first) {
  std::vector<double> squares(x.rows);
  tbb::parallel_for(std::size_t{0}, x.rows, [&](std::size_t r) {
    double s = 0.0;
    for (std::size_t k = 0; k < x.cols; ++k) s += x.row(r)[k] * x.row(r)[k];
    squares[r] = s;
  });
  // The product form's squared distance is off by at most (cols + 2) eps (|u|^2 + |v|^2), which
  // keeps the distance within estimate_error wherever the square exceeds `close` times that.
  const double close =
      static_cast<double>(x.cols + 2) * std::numeric_limits<double>::epsilon() / (2.0 * estimate_error);
  return stored_pairs(x, PairTerm::fused_product, out, first, [&](std::size_t i, std::size_t j, double dot) {
    const double norms = squares[i] + squares[j], square = norms - 2.0 * dot;
    if (square > close * norms) return std::sqrt(square);
    double s = 0.0;
    for (std::size_t k = 0; k < x.cols; ++k) s += (x.row(i)[k] - x.row(j)[k]) * (x.row(i)[k] - x.row(j)[k]);
    return std::sqrt(s);
  });
}

bool correlation_distances(const RowMatrix& x, Triangle<double>& out, std::vector<Scan>& first) {
  return correlation_into(x, out, first);
}

bool correlation_distances(const RowMatrix& x, Square<double>& out, std::vector<Scan>& first) {
  return correlation_into(x, out, first);
}


}  // namespace kalvora::stats::detail
