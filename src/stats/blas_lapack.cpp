/*
 * Wraps the BLAS matrix product, the BLAS symmetric rank-k update and LAPACK's dsyevr behind
 * Index-sized arguments. Each dimension is converted to the BLAS's int, and negative or oversized
 * ones are rejected. Each entry point returns early on an empty size, then pins OpenBLAS to one
 * thread before its first call. The eigen-solver calls dsyevr twice: once to learn its workspace
 * sizes, then to compute the top eigenpairs, which it reverses into decreasing order.
 */
#include "stats/blas_lapack.h"

#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <cblas.h>

// LAPACK's Fortran entry point (OpenBLAS carries LAPACK without the LAPACKE layer); the
// trailing lengths are those gfortran passes for the one-character arguments.
extern "C" void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a,
                        const int* lda, const double* vl, const double* vu, const int* il, const int* iu,
                        const double* abstol, int* m, double* w, double* z, const int* ldz, int* isuppz,
                        double* work, const int* lwork, int* iwork, const int* liwork, int* info,
                        std::size_t jobz_length, std::size_t range_length, std::size_t uplo_length);

namespace kalvora::stats {

namespace {

// Every BLAS call runs on its caller's thread (see the header); set once, before the first.
void on_calling_thread() {
  // call_once sets the thread count a single time, even when several tasks arrive here at once.
  static std::once_flag once;
  std::call_once(once, [] { openblas_set_num_threads(1); });
}

int blas_int(Index n) {
  // 0x7fffffff is the largest value a 32-bit int holds, so a larger dimension would wrap in the
  // cast below.
  if (n < 0 || n > Index{0x7fffffff}) throw std::invalid_argument("matrix dimension out of the BLAS's range");
  return static_cast<int>(n);
}

}  // namespace

void add_product(bool a_transposed, bool b_transposed, Index m, Index n, Index k, const double* a, Index lda,
                 const double* b, Index ldb, double* c, Index ldc) {
  // An empty product adds nothing, so the BLAS is not called and the other sizes are not checked.
  if (m == 0 || n == 0 || k == 0) return;
  on_calling_thread();
  // An alpha and beta of 1.0 make the call accumulate into C rather than overwrite it.
  cblas_dgemm(CblasColMajor, a_transposed ? CblasTrans : CblasNoTrans, b_transposed ? CblasTrans : CblasNoTrans,
              blas_int(m), blas_int(n), blas_int(k), 1.0, a, blas_int(lda), b, blas_int(ldb), 1.0, c, blas_int(ldc));
}

void add_cross_product(bool transposed, Index n, Index k, const double* a, Index lda, double* c, Index ldc) {
  if (n == 0 || k == 0) return;
  on_calling_thread();
  // CblasLower makes the call read and write only C's lower triangle.
  cblas_dsyrk(CblasColMajor, CblasLower, transposed ? CblasTrans : CblasNoTrans, blas_int(n), blas_int(k), 1.0, a,
              blas_int(lda), 1.0, c, blas_int(ldc));
}

Eigenpairs largest_eigenpairs(Eigen::MatrixXd& lower, Index count) {
  if (lower.cols() != lower.rows()) throw std::invalid_argument("eigenpairs of a matrix that is not square");
  const int n = blas_int(lower.rows());
  Eigenpairs out;
  // Asking for no eigenpairs, or passing a 0 x 0 matrix, returns empty values and vectors.
  if (count <= 0 || n == 0) return out;
  on_calling_thread();
  // A count beyond n is clamped, so asking 5 pairs of a 3 x 3 matrix gives all 3.
  const int k = blas_int(std::min<Index>(count, n));
  // Range "I" selects eigenvalues by 1-based ascending index; for n = 5 and k = 2 that is il = 4
  // and iu = 5, the two largest.
  const int il = n - k + 1, iu = n;
  const double unused = 0, abstol = 0;  // 0: LAPACK's own tolerance
  int found = 0, info = 0;
  Eigen::VectorXd values(n);
  Eigen::MatrixXd vectors(n, k);
  std::vector<int> support(2 * static_cast<std::size_t>(k));
  // A first call asks for the workspace sizes.
  double work_size = 0;
  int iwork_size = 0;
  // A length of -1 in lwork and liwork makes dsyevr only report its optimal sizes, in work_size
  // and iwork_size.
  const int query = -1;
  dsyevr_("V", "I", "L", &n, lower.data(), &n, &unused, &unused, &il, &iu, &abstol, &found, values.data(),
          vectors.data(), &n, support.data(), &work_size, &query, &iwork_size, &query, &info, 1, 1, 1);
  if (info != 0) throw std::runtime_error("LAPACK dsyevr refused its workspace query (info " + std::to_string(info) + ")");
  const int lwork = static_cast<int>(work_size), liwork = iwork_size;
  std::vector<double> work(static_cast<std::size_t>(lwork));
  std::vector<int> iwork(static_cast<std::size_t>(liwork));
  dsyevr_("V", "I", "L", &n, lower.data(), &n, &unused, &unused, &il, &iu, &abstol, &found, values.data(),
          vectors.data(), &n, support.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1, 1);
  // A found count other than k would leave columns of vectors unfilled, so it is treated as a
  // failure.
  if (info != 0 || found != k)
    throw std::runtime_error("the eigen-decomposition did not converge (LAPACK dsyevr info " + std::to_string(info) +
                             ")");
  // LAPACK gives them in increasing order.
  out.values = values.head(k).reverse();
  // Reversing the k columns keeps each vector beside its value after the values' reversal.
  out.vectors = vectors.rowwise().reverse();
  return out;
}

}  // namespace kalvora::stats
