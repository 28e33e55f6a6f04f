#include "stats/pca.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace kalvora::stats {

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// A task fills a kTile x kTile tile of the cross-product, kDepth inner positions at a time:
// blocks of a few hundred KB stay in cache while Eigen multiplies them.
constexpr Index kTile = 128;
constexpr Index kDepth = 256;

// The centred matrix, read in place: column f is features[f] minus means[f].
struct Centred {
  std::span<const double* const> features;
  Index n = 0;
  VectorXd means;

  Index p() const { return static_cast<Index>(features.size()); }
  // Columns [f0, f0 + count), rows [s0, s0 + rows) into the first columns of `block`.
  void columns(Index f0, Index count, Index s0, Index rows, MatrixXd& block) const {
    for (Index c = 0; c < count; ++c) {
      const double* values = features[static_cast<std::size_t>(f0 + c)] + s0;
      const double mean = means[f0 + c];
      for (Index r = 0; r < rows; ++r) block(r, c) = values[r] - mean;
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
Index inner_segments(Index tiles, Index side, Index inner) {
  const Index wanted = 4 * static_cast<Index>(tbb::this_task_arena::max_concurrency());
  if (tiles >= wanted || side > 1024) return 1;
  return std::clamp<Index>((wanted + tiles - 1) / tiles, 1, std::max<Index>(1, inner / kDepth));
}

// The lower triangle of Y Y^T (the rest is left zero), where Y is the centred matrix (samples
// side: n x n) or its transpose (features side: p x p). Tiles on or below the diagonal are
// independent tasks.
MatrixXd cross_product(const Centred& x, bool samples_side) {
  const Index side = samples_side ? x.n : x.p();
  const Index inner = samples_side ? x.p() : x.n;
  const Index tiles_per_side = (side + kTile - 1) / kTile;
  const Index tiles = tiles_per_side * (tiles_per_side + 1) / 2;
  const Index segments = inner_segments(tiles, side, inner);
  const Index segment_length = (inner + segments - 1) / segments;
  std::vector<TileTask> tasks;
  for (Index s = 0; s < segments; ++s)
    for (Index i = 0; i < tiles_per_side; ++i)
      for (Index j = 0; j <= i; ++j) tasks.push_back({i, j, s});
  std::vector<MatrixXd> partial(static_cast<std::size_t>(segments), MatrixXd::Zero(side, side));

  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tasks.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    MatrixXd a(samples_side ? kTile : kDepth, samples_side ? kDepth : kTile);
    MatrixXd b(a.rows(), a.cols());
    for (std::size_t t = r.begin(); t != r.end(); ++t) {
      const TileTask& task = tasks[t];
      const Index i0 = task.row_tile * kTile, j0 = task.col_tile * kTile;
      const Index rows = std::min(kTile, side - i0), cols = std::min(kTile, side - j0);
      const Index begin = task.segment * segment_length, end = std::min(inner, begin + segment_length);
      MatrixXd tile = MatrixXd::Zero(rows, cols);
      for (Index k0 = begin; k0 < end; k0 += kDepth) {
        const Index depth = std::min(kDepth, end - k0);
        // Samples side: Y = X centred, a tile's rows are samples and the inner positions
        // features. Features side: Y is its transpose. A tile on the diagonal needs its lower
        // half only (the eigen-solver reads no more).
        if (samples_side) {
          x.columns(k0, depth, i0, rows, a);
          if (i0 == j0) {
            tile.selfadjointView<Eigen::Lower>().rankUpdate(a.topLeftCorner(rows, depth));
          } else {
            x.columns(k0, depth, j0, cols, b);
            tile.noalias() += a.topLeftCorner(rows, depth) * b.topLeftCorner(cols, depth).transpose();
          }
        } else {
          x.columns(i0, rows, k0, depth, a);
          if (i0 == j0) {
            tile.selfadjointView<Eigen::Lower>().rankUpdate(a.topLeftCorner(depth, rows).transpose());
          } else {
            x.columns(j0, cols, k0, depth, b);
            tile.noalias() += a.topLeftCorner(depth, rows).transpose() * b.topLeftCorner(depth, cols);
          }
        }
      }
      partial[static_cast<std::size_t>(task.segment)].block(i0, j0, rows, cols) = tile;
    }
  });
  for (std::size_t s = 1; s < partial.size(); ++s) partial[0] += partial[s];
  return std::move(partial[0]);
}

// Loadings from the samples-side eigenvectors: row i is X_c^T u_i / s_i. Also the length of
// every centred feature, from the same pass over the values.
void loadings_from_samples(const Centred& x, const MatrixXd& u, const VectorXd& singular, PrincipalComponents& out) {
  out.loadings.resize(u.cols(), x.p());
  out.centred_norms.resize(x.p());
  tbb::parallel_for(tbb::blocked_range<Index>(0, x.p(), kDepth), [&](const tbb::blocked_range<Index>& r) {
    MatrixXd block(x.n, r.size());
    x.columns(r.begin(), r.size(), 0, x.n, block);
    out.loadings.middleCols(r.begin(), r.size()).noalias() = u.transpose() * block;
    out.centred_norms.segment(r.begin(), r.size()) = block.colwise().norm().transpose();
  });
  out.loadings = singular.cwiseInverse().asDiagonal() * out.loadings;
}

// Scores from the features-side eigenvectors: X_c V, a block of samples per task.
void scores_from_features(const Centred& x, const MatrixXd& v, PrincipalComponents& out) {
  out.scores = MatrixXd::Zero(x.n, v.cols());
  tbb::parallel_for(tbb::blocked_range<Index>(0, x.n, 64), [&](const tbb::blocked_range<Index>& r) {
    MatrixXd block(r.size(), kDepth);
    for (Index f0 = 0; f0 < x.p(); f0 += kDepth) {
      const Index count = std::min(kDepth, x.p() - f0);
      x.columns(f0, count, r.begin(), r.size(), block);
      out.scores.middleRows(r.begin(), r.size()).noalias() += block.leftCols(count) * v.middleRows(f0, count);
    }
  });
  out.centred_norms.resize(x.p());
  tbb::parallel_for(tbb::blocked_range<Index>(0, x.p(), kDepth), [&](const tbb::blocked_range<Index>& r) {
    MatrixXd block(x.n, r.size());
    x.columns(r.begin(), r.size(), 0, x.n, block);
    out.centred_norms.segment(r.begin(), r.size()) = block.colwise().norm().transpose();
  });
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
  const Eigen::SelfAdjointEigenSolver<MatrixXd> eigen(cross_product(x, samples_side));
  if (eigen.info() != Eigen::Success) throw std::runtime_error("the eigen-decomposition did not converge");
  const VectorXd& values = eigen.eigenvalues();  // ascending
  const Index side = values.size();
  const double largest = std::max(values[side - 1], 0.0);
  // Directions whose variance is rounding noise carry no component (centred data have at most
  // n - 1 directions).
  const double noise = largest * static_cast<double>(side) * 16 * std::numeric_limits<double>::epsilon();
  const Index wanted = std::min<Index>({static_cast<Index>(n_components), x.n - 1, x.p()});
  Index k = 0;
  while (k < wanted && values[side - 1 - k] > noise) ++k;

  const MatrixXd vectors = eigen.eigenvectors().rightCols(k).rowwise().reverse();
  const VectorXd lambda = values.tail(k).reverse();
  const VectorXd singular = lambda.cwiseSqrt();

  PrincipalComponents out;
  if (samples_side) {
    out.scores = vectors * singular.asDiagonal();
    loadings_from_samples(x, vectors, singular, out);
  } else {
    out.loadings = vectors.transpose();
    scores_from_features(x, vectors, out);
  }
  const double dof = static_cast<double>(x.n - 1);
  out.explained_variance = lambda / dof;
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
