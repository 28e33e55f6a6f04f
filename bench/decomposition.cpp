// Speed of the principal components: the five tables of generated matrices (128 x 12,625, the
// size scikit-learn's timing is quoted for, then 200 x 20,000 and 1,000 x 50,000), and the
// whole run (matrix read from disk, tables computed and written, summary) on the demo project
// and on projects of the two larger sizes. Each reports the process's peak memory during its
// iterations (the matrix held included) against the matrix's own size.
//
// With KALVORA_PCA_DUMP=<folder> every generated matrix is also written there as raw doubles
// (samples x features, row-major, "pca_<n>x<p>.f64") for bench/pca_sklearn.py, which times
// scikit-learn on the very same values.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "callbacks/decomposition/decomposition_run.h"
#include "table/write_table.h"
#include "veltrin/veltrin.h"
#include "preprocessed_demo.h"

namespace {

namespace fs = std::filesystem;
using kalvora::Column;
using kalvora::Table;

// The peak resident memory since the last reset_peak(): Linux's VmHWM, which writing "5" to
// clear_refs resets, so a run's setup (generating and writing its matrix) does not count.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peak_rss_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;  // in kB
  return std::nan("");
}

// Log2 ratios driven by five latent factors of decreasing weight, plus noise; one feature in
// 200 has a missing value (and is left out). Built column by column, so the matrix is never
// held twice.
Table generated_matrix(std::size_t n, std::size_t p) {
  std::mt19937_64 random(20261215);
  std::normal_distribution<double> normal(0.0, 1.0);
  const double scales[] = {3.0, 2.0, 1.5, 1.0, 0.7};
  std::vector<std::vector<double>> factors(5, std::vector<double>(n));
  for (int k = 0; k < 5; ++k)
    for (double& v : factors[k]) v = scales[k] * normal(random);
  Table t;
  t.index_name = "SampleID";
  for (std::size_t s = 0; s < n; ++s) t.index.push_back(fmt::format("S{:04}", s + 1));
  t.columns.reserve(p);
  t.data.reserve(p);
  std::vector<double> values(n);
  for (std::size_t f = 0; f < p; ++f) {
    double weights[5];
    for (double& w : weights) w = normal(random);
    for (std::size_t s = 0; s < n; ++s) {
      values[s] = 0.5 * normal(random);
      for (int k = 0; k < 5; ++k) values[s] += weights[k] * factors[k][s];
    }
    if (f % 200 == 199) values[f % n] = std::nan("");
    t.columns.push_back(fmt::format("F{:05}", f + 1));
    t.data.push_back(Column::of_floats(values));
  }
  return t;
}

void dump(const Table& matrix) {
  const char* folder = std::getenv("KALVORA_PCA_DUMP");
  if (!folder) return;
  std::ofstream out(fs::path(folder) / fmt::format("pca_{}x{}.f64", matrix.n_rows(), matrix.n_cols()),
                    std::ios::binary);
  for (std::size_t s = 0; s < matrix.n_rows(); ++s)
    for (const Column& column : matrix.data) out.write(reinterpret_cast<const char*>(&column.floats[s]), sizeof(double));
}

const Table& matrix_of(std::size_t n, std::size_t p) {
  static std::map<std::pair<std::size_t, std::size_t>, Table> cache;
  auto [at, fresh] = cache.try_emplace({n, p});
  if (fresh) {
    at->second = generated_matrix(n, p);
    dump(at->second);
  }
  return at->second;
}

void report_memory(benchmark::State& state, double matrix_bytes) {
  const double peak = peak_rss_bytes();
  state.counters["matrix_MB"] = matrix_bytes / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_over_matrix"] = peak / matrix_bytes;
}

void BM_pca_tables(benchmark::State& state) {
  const Table& matrix = matrix_of(state.range(0), state.range(1));
  reset_peak();  // the matrix itself stays in, as it does in the server
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::veltrin::pca_tables(matrix));
  report_memory(state, 8.0 * matrix.n_rows() * matrix.n_cols());
}
BENCHMARK(BM_pca_tables)
    ->Args({128, 12625})
    ->Args({200, 20000})
    ->Args({1000, 50000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A project whose one source is the matrix, preprocessed as it is (no step applied).
std::string matrix_project(const fs::path& root, const Table& matrix) {
  fs::remove_all(root);
  fs::create_directories(root / "output" / "Preprocess");
  std::ofstream(root / "info.txt") << "SampleID\tGroup\n" << matrix.index.front() << "\tA\n";
  const std::string paths = fmt::format("OutDir={}\tMeta={}\tMatrix={}", (root / "output").string(),
                                        (root / "info.txt").string(), (root / "matrix.txt").string());
  kalvora::write_table(matrix, (root / "output" / "Preprocess" / "matrix_preprocess.txt").string());
  return paths;
}

void BM_update_decomposition_inter(benchmark::State& state) {
  const auto root = fs::temp_directory_path() / "kalvora-bench-decomposition";
  const double matrix_bytes = 8.0 * state.range(0) * state.range(1);
  std::string paths;
  {  // not kept: the run reads its own copy from disk
    const Table matrix = generated_matrix(state.range(0), state.range(1));
    paths = matrix_project(root, matrix);
  }
  const kalvora::callbacks::Project project(paths);
  reset_peak();
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvora::callbacks::update_decomposition_inter(project, {{"Matrix"}, "PCA"}));
  report_memory(state, matrix_bytes);
  fs::remove_all(root);
}
BENCHMARK(BM_update_decomposition_inter)
    ->Args({200, 20000})
    ->Args({1000, 50000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The demo project, its matrices taken as already preprocessed, both sources in one run.
void BM_update_decomposition_inter_demo(benchmark::State& state) {
  const auto root = fs::temp_directory_path() / "kalvora-bench-decomposition-demo";
  const std::string paths = kalvora::bench::preprocessed_demo(root);
  const kalvora::callbacks::Project project(paths);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kalvora::callbacks::update_decomposition_inter(project, {{"Protein", "Glycoform"}, "PCA"}));
  fs::remove_all(root);
}
BENCHMARK(BM_update_decomposition_inter_demo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
