// Speed and peak memory of Ward's linkage on generated features x 200 samples (the same values
// bench/scipy_ward.py gives scipy), and of the whole clustering run and its heatmap on the demo
// project. Run one size at a time (--benchmark_filter) to read its own peak memory.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "callbacks/clustering_figure.h"
#include "callbacks/clustering_run.h"
#include "stats/linkage.h"
#include "stats/zscore.h"
#include "preprocessed_demo.h"

namespace {

// Integer hashing for noise (exact in any language) plus one of ten profiles per feature,
// then each feature z-scored, as the run clusters it.
std::vector<double> generated_scores(std::size_t features, std::size_t samples) {
  std::vector<double> scores(features * samples), row(samples);
  for (std::size_t f = 0; f < features; ++f) {
    for (std::size_t s = 0; s < samples; ++s) {
      const std::uint64_t h = (f * 2654435761u + s * 40503u) % 65536u;
      row[s] = static_cast<double>(h) / 65536.0 + (s % 10 == f % 10 ? 1.5 : 0.0);
    }
    kalvora::stats::zscore_into(row, {scores.data() + f * samples, samples});
  }
  return scores;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_ward_linkage(benchmark::State& state) {
  const auto features = static_cast<std::size_t>(state.range(0));
  const std::size_t samples = 200;
  const std::vector<double> scores = generated_scores(features, samples);
  for (auto _ : state) {
    const auto z = kalvora::stats::ward_linkage({scores, features, samples});
    benchmark::DoNotOptimize(kalvora::stats::leaves_list(z));
  }
  state.counters["peak_rss_MiB"] = peak_rss_mib();
}
BENCHMARK(BM_ward_linkage)->Arg(2000)->Arg(4000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ward_linkage)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Above the memory budget: distances from centroids (forced with a budget that holds the
// centroids but not the stored distances).
void BM_ward_linkage_centroids(benchmark::State& state) {
  const auto features = static_cast<std::size_t>(state.range(0));
  const std::size_t samples = static_cast<std::size_t>(state.range(1));
  const std::vector<double> scores = generated_scores(features, samples);
  const std::size_t budget = features * samples * sizeof(double) + (std::size_t{1} << 20);
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::stats::ward_linkage({scores, features, samples}, budget));
}
BENCHMARK(BM_ward_linkage_centroids)
    ->Args({2000, 200})
    ->Args({5000, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_update_feature_clustering_inter(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "kalvora-bench-clustering";
  const kalvora::callbacks::Project project(kalvora::bench::preprocessed_demo(root));
  const kalvora::callbacks::ClusteringRunRequest request{{"Protein", "Glycoform"}, "Pathological_Status", 3};
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::callbacks::update_feature_clustering_inter(project, request));
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_update_feature_clustering_inter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_update_feature_clustering_figure_1(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "kalvora-bench-clustering-figure";
  const kalvora::callbacks::Project project(kalvora::bench::preprocessed_demo(root));
  const std::string summary =
      kalvora::callbacks::update_feature_clustering_inter(project, {{"Protein"}, "Pathological_Status", 3});
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvora::callbacks::update_feature_clustering_figure_1(project, summary, "Protein"));
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_update_feature_clustering_figure_1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
