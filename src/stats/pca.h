#pragma once
// Principal components of a samples-by-features matrix, as scikit-learn's
// PCA(svd_solver="full") computes them: every feature centred (not scaled), components in
// decreasing order of variance, each signed so that the sample whose score is largest in
// absolute value has a positive score (its svd_flip rule, decided by the scores).

#include <cstddef>
#include <span>

#include <Eigen/Dense>

namespace kalvora::stats {

struct PrincipalComponents {
  Eigen::MatrixXd scores;              // samples x k: PCA.fit_transform
  Eigen::MatrixXd loadings;            // k x features, unit rows: PCA.components_
  Eigen::VectorXd explained_variance;  // k: the variance of each score column (n - 1)
  double total_variance = 0;           // sum of the features' variances (n - 1)
  Eigen::VectorXd centred_norms;       // features: length of each centred feature
};

// The first `n_components` components of the n x p matrix whose column f holds the n values
// at features[f] (all finite; the caller leaves out features that are not). Fewer components
// come back when the centred data have fewer directions of non-zero variance (at most n - 1).
// The cross-product is taken on the smaller side, samples x samples when features outnumber
// samples, so its cost grows with p linearly; it and the leading eigenpairs of it run in the
// tuned BLAS and LAPACK (stats/blas_lapack.h), the rest on all cores with oneTBB. The values
// are read in place, a block of them centred at a time.
// Throws std::invalid_argument for n < 2 or p == 0.
PrincipalComponents principal_components(std::span<const double* const> features, std::size_t n_samples,
                                         std::size_t n_components);

// Pearson correlation of each feature with each score column: features x k; NaN for a
// constant feature.
Eigen::MatrixXd score_correlations(const PrincipalComponents& pca);

}  // namespace kalvora::stats
