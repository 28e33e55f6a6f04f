#include "stats/pca.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "errors/stop.h"
#include "stats/blas_lapack.h"

namespace kalvora::stats {

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// A task fills a kTile x kTile tile of the cross-product, kDepth inner positions at a time:
// blocks of about a megabyte stay in cache while the BLAS multiplies them.
constexpr Index kTile = 256;
constexpr Index kDepth = 256;
// Directions taken from the cross-product beyond those wanted: the components are then found
// within their span from the data themselves (see rayleigh_ritz_*), so that a component whose
// variance lies close to the next one's is as exact as the data allow.
constexpr Index kExtraDirections = 20;
// Rows per task, at least, when a tall matrix is reduced to its triangular factor.
constexpr Index kQrRows = 1024;

// The centred matrix, read in place: column f is features[f] minus means[f].
struct Centred {
  std::span<const double* const> features;
  Index n = 0;
  VectorXd means;

  Index p() const { return static_cast<Index>(features.size()); }
  // Columns [f0, f0 + count), rows [s0, s0 + rows) into the column-major block at `out`, whose
  // columns lie `ld` apart.
  void columns(Index f0, Index count, Index s0, Index rows, double* out, Index ld) const {
    for (Index c = 0; c < count; ++c) {
      const double* values = features[static_cast<std::size_t>(f0 + c)] + s0;
      const double mean = means[f0 + c];
      double* column = out + c * ld;
      for (Index r = 0; r < rows; ++r) column[r] = values[r] - mean;
    }
  }
};

// Means of every feature; a constant feature gets its value itself, so it centres to exact
// zeros (a mean off by one rounding step would give it a tiny spurious direction).
VectorXd feature_means(std::span<const double* const> features, Index n) {
  VectorXd means(static_cast<Index>(features.size()));
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, features.size(), 256),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t f = range.begin(); f != range.end(); ++f) {
                        const double* v = features[f];
                        double sum = 0;
                        bool constant = true;
                        for (Index s = 0; s < n; ++s) {
                          sum += v[s];
                          constant = constant && v[s] == v[0];
                        }
                        means[static_cast<Index>(f)] = constant ? v[0] : sum / static_cast<double>(n);
                      }
                    });
  return means;
}

struct TileTask {
  Index row_tile, col_tile, segment;
};

// Splits the inner dimension too when the tiles alone are too few to keep every core busy.
Index inner_segments(Index tiles, Index inner) {
  const Index wanted = 4 * static_cast<Index>(tbb::this_task_arena::max_concurrency());
  if (tiles >= wanted) return 1;
  return std::clamp<Index>((wanted + tiles - 1) / tiles, 1, std::max<Index>(1, inner / kDepth));
}

// The lower triangle of Y Y^T (the rest is left zero), where Y is the centred matrix (samples
// side: n x n) or its transpose (features side: p x p). Tiles on or below the diagonal, and
// segments of the inner dimension, are independent tasks; each copies its centred blocks and
// hands them to the BLAS.
MatrixXd cross_product(const Centred& x, bool samples_side) {
  const Index side = samples_side ? x.n : x.p();
  const Index inner = samples_side ? x.p() : x.n;
  const Index tiles_per_side = (side + kTile - 1) / kTile;
  const Index tiles = tiles_per_side * (tiles_per_side + 1) / 2;
  const Index segments = inner_segments(tiles, inner);
  const Index segment_length = (inner + segments - 1) / segments;
  std::vector<TileTask> tasks;
  for (Index s = 0; s < segments; ++s)
    for (Index i = 0; i < tiles_per_side; ++i)
      for (Index j = 0; j <= i; ++j) tasks.push_back({i, j, s});
  std::vector<MatrixXd> partial(static_cast<std::size_t>(segments), MatrixXd::Zero(side, side));

  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    std::vector<double> a(static_cast<std::size_t>(kTile * kDepth)), b(a.size());
    for (std::size_t t = r.begin(); t != r.end(); ++t) {
      const TileTask& task = tasks[t];
      const Index i0 = task.row_tile * kTile, j0 = task.col_tile * kTile;
      const Index rows = std::min(kTile, side - i0), cols = std::min(kTile, side - j0);
      const Index begin = task.segment * segment_length, end = std::min(inner, begin + segment_length);
      double* tile = partial[static_cast<std::size_t>(task.segment)].data() + i0 + j0 * side;
      for (Index k0 = begin; k0 < end; k0 += kDepth) {
        throw_if_stopped();
        const Index depth = std::min(kDepth, end - k0);
        // Samples side: Y = X centred, a block's rows are samples and its columns features.
        // Features side: a block holds the features' runs of samples, and Y^T is multiplied.
        // A tile on the diagonal needs its lower half only (the eigen-solver reads no more).
        if (samples_side) {
          x.columns(k0, depth, i0, rows, a.data(), rows);
          if (i0 == j0) {
            add_cross_product(false, rows, depth, a.data(), rows, tile, side);
          } else {
            x.columns(k0, depth, j0, cols, b.data(), cols);
            add_product(false, true, rows, cols, depth, a.data(), rows, b.data(), cols, tile, side);
          }
        } else {
          x.columns(i0, rows, k0, depth, a.data(), depth);
          if (i0 == j0) {
            add_cross_product(true, rows, depth, a.data(), depth, tile, side);
          } else {
            x.columns(j0, cols, k0, depth, b.data(), depth);
            add_product(true, false, rows, cols, depth, a.data(), depth, b.data(), depth, tile, side);
          }
        }
      }
    }
  });
  for (std::size_t s = 1; s < partial.size(); ++s) partial[0] += partial[s];
  return std::move(partial[0]);
}

// The upper-triangular factor R of a tall matrix M = Q R (Householder reflections, so its
// singular values are M's to rounding): each task reduces a band of rows, then the stacked
// factors are reduced once more.
template <class Tall>
MatrixXd triangular_factor(const Tall& m) {
  const Index cols = m.cols();
  const auto factor = [cols](const MatrixXd& rows) -> MatrixXd {
    if (rows.rows() <= cols) return rows;  // already as short as a factor
    const Eigen::HouseholderQR<MatrixXd> qr(rows);
    return qr.matrixQR().topRows(cols).template triangularView<Eigen::Upper>();
  };
  const Index bands = std::max<Index>(1, m.rows() / std::max(kQrRows, 4 * cols));
  if (bands == 1) return factor(m);
  std::vector<MatrixXd> parts(static_cast<std::size_t>(bands));
  const Index band = (m.rows() + bands - 1) / bands;
  tbb::parallel_for(Index{0}, bands, [&](Index i) {
    const Index first = i * band, count = std::min(band, m.rows() - first);
    parts[static_cast<std::size_t>(i)] = factor(m.middleRows(first, count));
  });
  Index stacked_rows = 0;
  for (const MatrixXd& part : parts) stacked_rows += part.rows();
  MatrixXd stacked(stacked_rows, cols);
  Index at = 0;
  for (const MatrixXd& part : parts) {
    stacked.middleRows(at, part.rows()) = part;
    at += part.rows();
  }
  return factor(stacked);
}

// The number of leading components whose variance is not rounding noise (centred data have at
// most n - 1 directions), of at most `wanted`.
Index components_above_noise(const VectorXd& singular, Index side, Index wanted) {
  const double largest = singular.size() ? singular[0] * singular[0] : 0.0;
  const double noise = largest * static_cast<double>(side) * 16 * std::numeric_limits<double>::epsilon();
  Index k = 0;
  while (k < std::min(wanted, singular.size()) && singular[k] * singular[k] > noise) ++k;
  return k;
}

// Samples side, from the leading eigenvectors U of X_c X_c^T: the components are those of
// C = U^T X_c (X_c within U's span), found from C's triangular factor, with its scores U W S
// and loadings S^-1 W^T C. Also the length of every centred feature, from the same pass.
void rayleigh_ritz_samples(const Centred& x, const MatrixXd& u, Index wanted, PrincipalComponents& out) {
  const Index b = u.cols();
  MatrixXd c = MatrixXd::Zero(b, x.p());
  out.centred_norms.resize(x.p());
  tbb::enumerable_thread_specific<MatrixXd> blocks(x.n, kDepth);
  tbb::parallel_for(tbb::blocked_range<Index>(0, x.p(), kDepth), [&](const tbb::blocked_range<Index>& r) {
    MatrixXd& block = blocks.local();
    // A task's range may hold more than kDepth features.
    for (Index f0 = r.begin(); f0 < r.end(); f0 += kDepth) {
      throw_if_stopped();
      const Index count = std::min(kDepth, r.end() - f0);
      x.columns(f0, count, 0, x.n, block.data(), x.n);
      add_product(true, false, b, count, x.n, u.data(), x.n, block.data(), x.n, c.col(f0).data(), b);
      out.centred_norms.segment(f0, count) = block.leftCols(count).colwise().norm().transpose();
    }
  });
  // C^T = Q R, so C = R^T Q^T and C's left singular vectors and values are R^T's.
  const Eigen::JacobiSVD<MatrixXd> svd(triangular_factor(c.transpose()).transpose(), Eigen::ComputeFullU);
  const Index k = components_above_noise(svd.singularValues(), x.n, wanted);
  const MatrixXd w = svd.matrixU().leftCols(k);
  const VectorXd singular = svd.singularValues().head(k);
  out.scores = u * w * singular.asDiagonal();
  out.loadings = singular.cwiseInverse().asDiagonal() * (w.transpose() * c);
  out.explained_variance = singular.cwiseAbs2();
}

// Features side, from the leading eigenvectors V of X_c^T X_c: the components are those of
// C = X_c V, found from C's triangular factor R = U S W^T, with scores C W and loadings
// (V W)^T.
void rayleigh_ritz_features(const Centred& x, const MatrixXd& v, Index wanted, PrincipalComponents& out) {
  const Index b = v.cols();
  MatrixXd c = MatrixXd::Zero(x.n, b);
  tbb::parallel_for(tbb::blocked_range<Index>(0, x.n, 64), [&](const tbb::blocked_range<Index>& r) {
    MatrixXd block(r.size(), kDepth);
    for (Index f0 = 0; f0 < x.p(); f0 += kDepth) {
      throw_if_stopped();
      const Index count = std::min(kDepth, x.p() - f0);
      x.columns(f0, count, r.begin(), r.size(), block.data(), r.size());
      add_product(false, false, r.size(), b, count, block.data(), r.size(), v.data() + f0, v.rows(),
                  c.data() + r.begin(), x.n);
    }
  });
  out.centred_norms.resize(x.p());
  tbb::parallel_for(tbb::blocked_range<Index>(0, x.p(), kDepth), [&](const tbb::blocked_range<Index>& r) {
    for (Index f = r.begin(); f != r.end(); ++f) {
      const double* values = x.features[static_cast<std::size_t>(f)];
      double sum = 0;
      for (Index s = 0; s < x.n; ++s) sum += (values[s] - x.means[f]) * (values[s] - x.means[f]);
      out.centred_norms[f] = std::sqrt(sum);
    }
  });
  const Eigen::JacobiSVD<MatrixXd> svd(triangular_factor(c), Eigen::ComputeFullV);
  const Index k = components_above_noise(svd.singularValues(), x.p(), wanted);
  const MatrixXd w = svd.matrixV().leftCols(k);
  out.scores = c * w;
  out.loadings = (v * w).transpose();
  out.explained_variance = svd.singularValues().head(k).cwiseAbs2();
}

// scikit-learn's svd_flip with the scores deciding: the entry largest in absolute value (the
// first of equals) of each score column becomes positive.
void flip_signs(PrincipalComponents& pca) {
  for (Index i = 0; i < pca.scores.cols(); ++i) {
    Index at = 0;
    pca.scores.col(i).cwiseAbs().maxCoeff(&at);
    if (pca.scores(at, i) < 0) {
      pca.scores.col(i) *= -1;
      pca.loadings.row(i) *= -1;
    }
  }
}

}  // namespace

PrincipalComponents principal_components(std::span<const double* const> features, std::size_t n_samples,
                                         std::size_t n_components) {
  if (n_samples < 2) throw std::invalid_argument("principal components need at least 2 samples");
  if (features.empty()) throw std::invalid_argument("principal components need at least one feature");
  Centred x{features, static_cast<Index>(n_samples), feature_means(features, static_cast<Index>(n_samples))};

  const bool samples_side = x.p() > x.n;
  MatrixXd cross = cross_product(x, samples_side);
  const Index wanted = std::min<Index>({static_cast<Index>(n_components), x.n - 1, x.p()});
  const Eigenpairs leading = largest_eigenpairs(cross, wanted + kExtraDirections);

  PrincipalComponents out;
  if (samples_side) rayleigh_ritz_samples(x, leading.vectors, wanted, out);
  else rayleigh_ritz_features(x, leading.vectors, wanted, out);
  const double dof = static_cast<double>(x.n - 1);
  out.explained_variance /= dof;
  out.total_variance = out.centred_norms.squaredNorm() / dof;
  flip_signs(out);
  return out;
}

Eigen::MatrixXd score_correlations(const PrincipalComponents& pca) {
  const double dof = static_cast<double>(pca.scores.rows() - 1);
  const VectorXd singular = (pca.explained_variance * dof).cwiseSqrt();
  // The scores are X_c v_i, so X_c^T t_i = s_i^2 v_i and corr(x_f, t_i) = s_i v_fi / |x_f|.
  MatrixXd corr = pca.loadings.transpose() * singular.asDiagonal();
  for (Index f = 0; f < corr.rows(); ++f) {
    const double norm = pca.centred_norms[f];
    if (norm > 0) corr.row(f) /= norm;
    else corr.row(f).setConstant(std::numeric_limits<double>::quiet_NaN());
  }
  return corr;
}

}  // namespace kalvora::stats
