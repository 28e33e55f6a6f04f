// Ward's linkage of generated module features (module_matrix.h), z-scored as the run clusters
// them, at 5,000 x 200, 20,000 x 1,000 and 33,000 x 1,000: each iteration runs in a process of
// its own (forked before this program starts any thread), so the reported time and peak RSS are
// that linkage's alone; the label says how the distances were kept. Then the page's clustering
// run through the web layer's request path on a generated project (200 samples x 5,000 complete
// features), and the run and its heatmap on the demo project.
// scipy's side, on the same matrices: build/bench/ward_leaves DIR FEATURES SAMPLES, then
// /usr/bin/python3 bench/scipy_ward.py DIR.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "callbacks/clustering/clustering_figure.h"
#include "callbacks/clustering/clustering_run.h"
#include "callbacks/project/result_tables.h"
#include "module_matrix.h"
#include "page_request.h"
#include "preprocessed_demo.h"
#include "servane/servane.h"
#include "stats/linkage.h"
#include "table/table_cache.h"
#include "tools/child_run.h"
#include "web/dash/update_component.h"

namespace {

namespace fs = std::filesystem;
using kalvora::bench::ChildRun;
using kalvora::bench::in_child;
using kalvora::web::Json;

const char* way_name(kalvora::stats::WardDistances way) {
  switch (way) {
    case kalvora::stats::WardDistances::square: return "distances stored in double, both halves";
    case kalvora::stats::WardDistances::stored: return "distances stored in double";
    case kalvora::stats::WardDistances::filtered: return "single precision, choices on centroids";
    case kalvora::stats::WardDistances::centroids: return "centroids only";
    default: return "too large";
  }
}

void BM_ward_linkage(benchmark::State& state) {
  const auto features = static_cast<std::size_t>(state.range(0)), samples = static_cast<std::size_t>(state.range(1));
  const std::vector<double> scores = kalvora::bench::module_scores(features, samples);
  ChildRun last;
  for (auto _ : state) {
    last = in_child([&] {
      const auto z = kalvora::stats::ward_linkage({scores, features, samples});
      benchmark::DoNotOptimize(kalvora::stats::leaves_list(z));
    });
    if (std::isnan(last.seconds)) state.SkipWithError("the linkage failed in its process");
    state.SetIterationTime(last.seconds);
  }
  state.counters["peak_rss_MiB"] = last.peak_rss_mib;
  state.SetLabel(way_name(kalvora::stats::ward_distances(features, samples)));
}
BENCHMARK(BM_ward_linkage)
    ->Args({5000, 200})
    ->Args({20000, 1000})
    ->Args({33000, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A generated project of `samples` x `features` log2 ratios with no missing value, every
// feature kept by the run; two phenotype groups.
std::string write_module_project(const fs::path& root, std::size_t samples, std::size_t features) {
  fs::remove_all(root);
  fs::create_directories(root / "output");
  const std::vector<double> by_feature = kalvora::bench::module_log2(features, samples);
  std::vector<double> values(samples * features);
  for (std::size_t f = 0; f < features; ++f)
    for (std::size_t s = 0; s < samples; ++s) values[s * features + f] = by_feature[f * samples + s];
  std::vector<std::string> ids, names;
  std::vector<std::optional<std::string>> status;
  for (std::size_t s = 0; s < samples; ++s) {
    ids.push_back(fmt::format("S{:04}", s + 1));
    status.push_back(s % 2 == 0 ? "Tumor" : "Normal");
  }
  for (std::size_t f = 0; f < features; ++f) names.push_back(fmt::format("G{:05}", f + 1));
  kalvora::Table info;
  info.index_name = "SampleID";
  info.index = ids;
  info.add_column("Pathological_Status", kalvora::Column::of_texts(status));
  kalvora::callbacks::save_expr_path((root / "info.txt").string(), info);
  kalvora::callbacks::save_expr_path((root / "protein.txt").string(),
                                     kalvora::Table::from_matrix(ids, names, values, "SampleID"));
  return fmt::format("OutDir={0}/output\tMeta={0}/info.txt\tProtein={0}/protein.txt", root.string());
}

// The clustering run of a generated project through the request path: ordering the samples,
// z-scores, Ward, flat clusters and leaves, writing the tables; cold (third argument 1): the
// process's table cache emptied before each press, so the matrix is parsed too, as at a first
// page load.
void BM_clustering_run_request(benchmark::State& state) {
  const auto samples = static_cast<std::size_t>(state.range(0)), features = static_cast<std::size_t>(state.range(1));
  const bool cold = state.range(2) == 1;
  const fs::path root = fs::temp_directory_path() / fmt::format("kalvora-bench-clustering-{}x{}", samples, features);
  const std::string paths = write_module_project(root, samples, features);
  const kalvora::web::Application app = kalvora::servane::build_app(paths);
  kalvora::bench::answer(app, kalvora::bench::request(app, "preprocess-source-dropdown.options", {{"Paths.data", paths}}, ""));
  const std::string body = kalvora::bench::request(app, "feature-clustering-inter.data",
                                                   {{"run-feature-clustering-button.n_clicks", 1},
                                                    {"clustering-number-input.value", 5},
                                                    {"clustering-source-dropdown.value", Json::array({"Protein"})},
                                                    {"clustering-phenotype-dropdown.value", "Pathological_Status"},
                                                    {"Paths.data", paths}},
                                                   "run-feature-clustering-button.n_clicks");
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      kalvora::TableCache::global().clear();
      state.ResumeTiming();
    }
    const auto res = kalvora::web::update_component(app, body);
    if (res.status != 200) state.SkipWithError(res.body.c_str());
  }
  fs::remove_all(root);
}
BENCHMARK(BM_clustering_run_request)
    ->Args({200, 5000, 0})
    ->Args({200, 5000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_update_feature_clustering_inter(benchmark::State& state) {
  const auto root = fs::temp_directory_path() / "kalvora-bench-clustering";
  const kalvora::callbacks::Project project(kalvora::bench::preprocessed_demo(root));
  const kalvora::callbacks::ClusteringRunRequest request{{"Protein", "Glycoform"}, "Pathological_Status", 3};
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::callbacks::update_feature_clustering_inter(project, request));
  fs::remove_all(root);
}
BENCHMARK(BM_update_feature_clustering_inter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_update_feature_clustering_figure_1(benchmark::State& state) {
  const auto root = fs::temp_directory_path() / "kalvora-bench-clustering-figure";
  const kalvora::callbacks::Project project(kalvora::bench::preprocessed_demo(root));
  const std::string summary =
      kalvora::callbacks::update_feature_clustering_inter(project, {{"Protein"}, "Pathological_Status", 3});
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvora::callbacks::update_feature_clustering_figure_1(project, summary, "Protein"));
  fs::remove_all(root);
}
BENCHMARK(BM_update_feature_clustering_figure_1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
