#pragma once
// The dense kernels that a tuned BLAS and LAPACK (OpenBLAS: vector kernels chosen for the
// machine at run time) do several times faster than portable code. Each call runs on the
// calling thread alone: the callers split the work into tasks themselves (oneTBB), which share
// the cores with whatever else the process computes, where the BLAS's own threads would wait
// for busy cores. Column-major blocks with leading dimensions, as the BLAS takes them.

#include <Eigen/Dense>

namespace kalvora::stats {

using Eigen::Index;

// C (m x n) += op(A) op(B), where op(A) is m x k (A itself, or its transpose when
// `a_transposed`) and op(B) is k x n (likewise).
void add_product(bool a_transposed, bool b_transposed, Index m, Index n, Index k, const double* a, Index lda,
                 const double* b, Index ldb, double* c, Index ldc);

// The lower triangle of C (n x n) += op(A) op(A)^T, op(A) being n x k (A, or A^T when
// `transposed`). The upper triangle is left as it is.
void add_cross_product(bool transposed, Index n, Index k, const double* a, Index lda, double* c, Index ldc);

struct Eigenpairs {
  Eigen::VectorXd values;   // in decreasing order
  Eigen::MatrixXd vectors;  // one unit column per value
};

// The `count` largest eigenvalues of the symmetric matrix whose lower triangle `lower` holds,
// with their eigenvectors (LAPACK's dsyevr, relatively robust representations); `lower` is
// overwritten. Throws std::runtime_error when LAPACK reports a failure.
Eigenpairs largest_eigenpairs(Eigen::MatrixXd& lower, Index count);

}  // namespace kalvora::stats
