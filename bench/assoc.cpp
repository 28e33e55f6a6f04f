// Speed of the phenotype-feature association: the correlation and the logistic loops over
// 20,000 features by 200 samples, on all cores and on one, and the whole run on the demo
// project. assoc_python_loops.py runs the scipy and scikit-learn loops on the same generated
// data for comparison.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <tbb/global_control.h>

#include "assoc/assoc.h"
#include "callbacks/assoc/assoc_run.h"
#include "callbacks/prep/phenotype_profiling.h"
#include "preprocessed_demo.h"

namespace {

using kalvora::Column;
using kalvora::Table;

// numpy's RandomState(seed).random_sample(), draw by draw, so the Python script regenerates the
// very same values.
struct LegacyUniform {
  explicit LegacyUniform(std::uint32_t seed) : generator(seed) {}
  double operator()() {
    const std::uint32_t a = generator() >> 5, b = generator() >> 6;
    return (a * 67108864.0 + b) / 9007199254740992.0;
  }
  std::mt19937 generator;
};

struct Data {
  Table matrix;  // samples by features; about 3% missing
  Table phenotypes;  // "Age": uniform in [30, 80); "Status": 0 or 1
  std::vector<std::string> samples, features;
};

// Drawn in this order: the matrix row by row, then Age, then Status.
const Data& data() {
  static const Data generated = [] {
    constexpr std::size_t n_samples = 200, n_features = 20000;
    LegacyUniform uniform(20261215);
    Data d;
    for (std::size_t s = 0; s < n_samples; ++s) d.samples.push_back(fmt::format("S{}", s));
    for (std::size_t f = 0; f < n_features; ++f) d.features.push_back(fmt::format("F{}", f));
    std::vector<double> values(n_samples * n_features);
    for (double& v : values) {
      const double u = uniform();
      v = u < 0.03 ? std::nan("") : u;
    }
    d.matrix = Table::from_matrix(d.samples, d.features, values);
    std::vector<double> age(n_samples), status(n_samples);
    for (double& a : age) a = 30 + 50 * uniform();
    for (double& s : status) s = uniform() < 0.5 ? 1.0 : 0.0;
    d.phenotypes.index = d.samples;
    d.phenotypes.add_column("Age", Column::of_floats(age));
    d.phenotypes.add_column("Status", Column::of_floats(status));
    return d;
  }();
  return generated;
}

template <class Analysis>
void run_analysis(benchmark::State& state, Analysis analysis, const char* phenotype) {
  const Data& d = data();
  std::optional<tbb::global_control> single;
  if (state.range(0) == 1) single.emplace(tbb::global_control::max_allowed_parallelism, 1);
  std::size_t rows = 0;
  for (auto _ : state) {
    const Table table = analysis(d.matrix, d.samples, d.features, d.phenotypes, phenotype);
    rows = table.n_rows();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.features.size()));
  state.SetLabel(state.range(0) == 1 ? "one core" : "all cores");
}

void BM_phenotype_feature_correlation(benchmark::State& state) {
  run_analysis(state, kalvora::assoc::phenotype_feature_correlation, "Age");
}
BENCHMARK(BM_phenotype_feature_correlation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_phenotype_feature_logistic(benchmark::State& state) {
  run_analysis(state, kalvora::assoc::phenotype_feature_logistic, "Status");
}
BENCHMARK(BM_phenotype_feature_logistic)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The demo project with its matrices taken as already preprocessed, and its numeric phenotype
// table derived; the run associates the tumour stage with every protein.
void BM_update_phenotype_feature_correlation_inter(benchmark::State& state) {
  const auto root = std::filesystem::temp_directory_path() / "kalvora-bench-assoc";
  const std::string paths = kalvora::bench::preprocessed_demo(root);
  const kalvora::callbacks::Project project(paths);
  const std::string numeric = kalvora::callbacks::update_numeric_phenotype_inter(project);
  const kalvora::callbacks::AssocRunRequest request{.source = "Protein",
                                                    .phenotype = "Stage(Categorical)",
                                                    .sample_phenotype = "Stage(Categorical)",
                                                    .groups = {"Early", "Late"},
                                                    .feature_set = "All Features"};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kalvora::callbacks::update_phenotype_feature_correlation_inter(project, request, numeric, std::nullopt));
  std::filesystem::remove_all(root);
}
BENCHMARK(BM_update_phenotype_feature_correlation_inter)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
