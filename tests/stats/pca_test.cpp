// Principal components of matrices large enough to be cut into several blocks, on both sides,
// against Eigen's SVD of the centred matrix (the same quantities by another road: scores U S
// signed by the largest score, variances S^2 / (n - 1)); scores and loadings agree within 1e-9.
#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include "stats/pca.h"

namespace kalvora::stats {
namespace {

using Eigen::MatrixXd;

// Samples x features: eight latent directions of decreasing weight plus noise, column-major so
// that each feature's values lie together as the tables hold them.
MatrixXd structured(Eigen::Index n, Eigen::Index p, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  const auto draw = [&](Eigen::Index rows, Eigen::Index cols) {
    MatrixXd m(rows, cols);
    for (Eigen::Index j = 0; j < cols; ++j)
      for (Eigen::Index i = 0; i < rows; ++i) m(i, j) = normal(random);
    return m;
  };
  MatrixXd factors = draw(n, 8);
  for (int k = 0; k < 8; ++k) factors.col(k) *= 8.0 / (k + 1);
  MatrixXd x = factors * draw(8, p) + 0.5 * draw(n, p);
  x.rowwise() += draw(1, p).row(0) * 3;
  return x;
}

class PrincipalComponentsBySvd : public ::testing::TestWithParam<std::pair<int, int>> {};

// The components against the SVD of the centred matrix.
void expect_as_svd(const MatrixXd& centred, const Eigen::BDCSVD<MatrixXd>& svd, const PrincipalComponents& pca) {
  const Eigen::Index n = centred.rows();
  ASSERT_EQ(pca.scores.cols(), 10);
  for (Eigen::Index i = 0; i < 10; ++i) {
    Eigen::VectorXd scores = svd.matrixU().col(i) * svd.singularValues()[i];
    Eigen::VectorXd loadings = svd.matrixV().col(i);
    Eigen::Index at = 0;
    scores.cwiseAbs().maxCoeff(&at);
    if (scores[at] < 0) scores *= -1, loadings *= -1;
    EXPECT_LT((pca.scores.col(i) - scores).cwiseAbs().maxCoeff(), 1e-9) << "component " << i;
    EXPECT_LT((pca.loadings.row(i).transpose() - loadings).cwiseAbs().maxCoeff(), 1e-9) << "component " << i;
    const double variance = svd.singularValues()[i] * svd.singularValues()[i] / (n - 1);
    EXPECT_NEAR(pca.explained_variance[i], variance, 1e-10 * variance) << "component " << i;
  }
  EXPECT_NEAR(pca.total_variance, centred.squaredNorm() / (n - 1), 1e-10 * pca.total_variance);
}

// On all cores, and in an arena of one thread, where a task takes a longer run of the work
// (the sanitizer build sees a block overrun there).
TEST_P(PrincipalComponentsBySvd, ScoresLoadingsAndVariancesAgree) {
  const auto [n, p] = GetParam();
  const MatrixXd x = structured(n, p, 11);
  std::vector<const double*> features;
  for (Eigen::Index f = 0; f < p; ++f) features.push_back(x.col(f).data());
  const MatrixXd centred = x.rowwise() - x.colwise().mean();
  const Eigen::BDCSVD<MatrixXd> svd(centred, Eigen::ComputeThinU | Eigen::ComputeThinV);
  expect_as_svd(centred, svd, principal_components(features, n, 10));
  tbb::task_arena one_core(1);
  one_core.execute([&] { expect_as_svd(centred, svd, principal_components(features, n, 10)); });
}

// Samples side (more features) and features side (more samples); the longest shapes are
// centred and multiplied in more than one block.
INSTANTIATE_TEST_SUITE_P(Shapes, PrincipalComponentsBySvd,
                         ::testing::Values(std::pair{300, 700}, std::pair{130, 5000}, std::pair{700, 300},
                                           std::pair{100, 25000}, std::pair{25000, 100}),
                         [](const auto& info) {
                           return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
}  // namespace kalvora::stats
