// Speed of the two-group comparison per method on realistic matrices, on all cores and on
// one, and of the whole differential run on the demo project.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "callbacks/differential/diff_run.h"
#include "diff/diff.h"
#include "preprocessed_demo.h"

namespace {

using kalvora::Table;

// The range(0) argument of every benchmark below indexes this list, so their registrations use
// only the indices 0 to 3.
const std::vector<std::string> methods{"T-test(Unpaired)", "T-test(Paired)", "Wilcoxon(Unpaired)",
                                       "Wilcoxon(Paired)"};

// Log2 ratios with a shift in a tenth of the features and about 2% missing values.
std::vector<double> expression_values(std::size_t rows, std::size_t cols, bool features_by_rows,
                                      unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> values(rows * cols);
  // The uniform draw is taken for every cell and the noise draw only for cells that are not
  // missing, so the random stream, and so every later value, depends on this order.
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      // With features_by_rows, row r is feature r and column c is sample c; either way the cell
      // sits at r * cols + c in row-major order.
      const std::size_t feature = features_by_rows ? r : c;
      const std::size_t sample = features_by_rows ? c : r;
      // Only features whose index is a multiple of ten move, and only in even samples, the target
      // group: feature 20 in sample 4 gets noise + 1, while feature 21 or sample 5 gets bare
      // noise.
      const double shift = feature % 10 == 0 && sample % 2 == 0 ? 1.0 : 0.0;
      values[r * cols + c] = uniform(random) < 0.02 ? std::nan("") : noise(random) + shift;
    }
  return values;
}

std::vector<std::string> labels(const std::string& prefix, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i + 1));
  return out;
}

struct Comparison {
  Table matrix;  // features by samples
  std::vector<std::string> target, reference;
};

// Generated once per shape; even samples are the target group.
const Comparison& comparison(std::size_t samples, std::size_t features) {
  // std::map nodes never move, so the returned reference stays valid when later shapes are added;
  // a shape that several benchmarks share is generated once, before any timing.
  static std::map<std::pair<std::size_t, std::size_t>, Comparison> cache;
  auto [at, fresh] = cache.try_emplace({samples, features});
  if (fresh) {
    const auto sample_ids = labels("S", samples);
    // The matrix is built with features as rows and samples as columns, the same order as the
    // label lists, from the fixed seed 7, so every run of a shape sees the same values.
    at->second.matrix = Table::from_matrix(labels("F", features), sample_ids,
                                           expression_values(features, samples, true, 7));
    for (std::size_t s = 0; s < samples; ++s)
      (s % 2 == 0 ? at->second.target : at->second.reference).push_back(sample_ids[s]);
  }
  return at->second;
}

void compare(benchmark::State& state, bool one_core) {
  const std::string& method = methods[static_cast<std::size_t>(state.range(0))];
  // The arguments are {method index, samples, features}, matching the Args lists below.
  const Comparison& c = comparison(state.range(1), state.range(2));
  std::optional<tbb::global_control> single;
  // Parallelism is capped at one thread only while the optional lives, which covers the timed
  // loop; it is lifted when the function returns.
  if (one_core) single.emplace(tbb::global_control::max_allowed_parallelism, 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kalvora::diff::compare_two_groups(c.matrix, c.target, c.reference, method, 0.05, 1.0));
  state.SetLabel(method);
  // Counting features makes the items-per-second rate a rate of features compared; for example,
  // 20,000 per iteration.
  state.SetItemsProcessed(state.iterations() * state.range(2));
}

void BM_compare_two_groups(benchmark::State& state) { compare(state, false); }
void BM_compare_two_groups_one_core(benchmark::State& state) { compare(state, true); }

// Registers eight runs, each method on 200 samples by 20,000 features and on 1,000 by 50,000.
void shapes(benchmark::internal::Benchmark* b) {
  for (int method = 0; method < 4; ++method) {
    b->Args({method, 200, 20000});
    b->Args({method, 1000, 50000});
  }
}
// Real time is used because the work runs on TBB worker threads, whose time the calling thread's
// CPU time would not include.
BENCHMARK(BM_compare_two_groups)->Apply(shapes)->Unit(benchmark::kMillisecond)->UseRealTime();
// The one-core runs use only the smaller shape.
BENCHMARK(BM_compare_two_groups_one_core)
    ->Args({0, 200, 20000})
    ->Args({1, 200, 20000})
    ->Args({2, 200, 20000})
    ->Args({3, 200, 20000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_update_diff_inter(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "kalvora-bench-diff";
  const std::string paths = kalvora::bench::preprocessed_demo(root);
  const kalvora::callbacks::DiffRunRequest request{
      .sources = {"Protein", "Glycoform"},  // 2,000 and 1,500 features
      .method = methods[static_cast<std::size_t>(state.range(0))],
      .phenotype = "Pathological_Status",
      .target_group = "Tumor",
      .reference_group = "Normal",
      .fdr = {0.05, false},
      .fold_change = {1.5, false}};
  // The project and the request are built before the loop, so only update_diff_inter is timed.
  const kalvora::callbacks::Project project(paths);
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::callbacks::update_diff_inter(project, request));
  state.SetLabel(methods[static_cast<std::size_t>(state.range(0))]);
  // The demo folder is removed only after all iterations.
  std::filesystem::remove_all(root);
}
// DenseRange(0, 3) runs the whole differential step once for each method index.
BENCHMARK(BM_update_diff_inter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
