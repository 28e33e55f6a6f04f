// Speed of the preprocessing run on the demo project and on a generated 200 x 20,000 source,
// of one refresh of that source (its figure holds one point per value), and of the press of
// the preprocessing button (matrix computed, drawn and written) and of the computation alone on
// 200 x 20,000 and 1,000 x 50,000 sources. bench/python/vectorised_forms.py times the pandas
// form of the same steps.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "callbacks/prep/preprocess_refresh.h"
#include "callbacks/prep/preprocess_run.h"
#include "demo/demo_project.h"
#include "preprocess/preprocess.h"
#include "table/write_table.h"

namespace {

namespace fs = std::filesystem;
using kalvora::Table;

const char* const kSettingsHeader = "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n";

fs::path fresh_folder(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("kalvora-bench-" + name);
  fs::remove_all(folder);
  fs::create_directories(folder / "output");
  return folder;
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Median-normalised, 50 % filter, sample-minimum imputation: every step of the run does work.
std::string settings_row(const std::string& source) {
  return source + "\tNA\tNA\tMedianNorm\tSampleMin\t50\n";
}

// Log2 ratios of `samples` x `features` with about 5 % missing values.
Table generated_source(std::size_t samples, std::size_t features) {
  std::mt19937_64 random(20261214);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> values(samples * features);
  for (double& v : values) v = uniform(random) < 0.05 ? std::nan("") : noise(random);
  std::vector<std::string> ids, names;
  for (std::size_t i = 0; i < samples; ++i) ids.push_back(fmt::format("S{}", i + 1));
  for (std::size_t j = 0; j < features; ++j) names.push_back(fmt::format("F{}", j + 1));
  return Table::from_matrix(ids, names, values, std::string("SampleID"));
}

const std::string& demo_paths() {
  static const std::string paths = [] {
    const fs::path folder = fresh_folder("demo");
    kalvora::demo::write_demo_project(folder.string());
    write_text(folder / "output" / "preprocess_settings.txt",
               kSettingsHeader + settings_row("Glycoform") + settings_row("Protein"));
    return kalvora::demo::demo_paths_text(folder.string());
  }();
  return paths;
}

// A project of one generated source "Large" of that size, its settings stored.
std::string sized_paths(std::size_t samples, std::size_t features) {
  const fs::path folder = fresh_folder(fmt::format("large-{}x{}", samples, features));
  kalvora::write_table(generated_source(samples, features), (folder / "large.txt").string());
  write_text(folder / "output" / "preprocess_settings.txt", kSettingsHeader + settings_row("Large"));
  return "OutDir=" + (folder / "output").string() + "\tLarge=" + (folder / "large.txt").string();
}

const std::string& large_paths() {
  static const std::string paths = sized_paths(200, 20000);
  return paths;
}

// Every source file touched first, so the run computes each matrix again.
void run_stale(benchmark::State& state, const std::string& paths) {
  const kalvora::callbacks::Project project(paths);
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& source : project.sources()) fs::last_write_time(source.file, fs::file_time_type::clock::now());
    state.ResumeTiming();
    benchmark::DoNotOptimize(kalvora::callbacks::init_preprocess_data(project));
  }
}

void BM_PreprocessRunDemo(benchmark::State& state) { run_stale(state, demo_paths()); }
BENCHMARK(BM_PreprocessRunDemo)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PreprocessRun200x20000(benchmark::State& state) { run_stale(state, large_paths()); }
BENCHMARK(BM_PreprocessRun200x20000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A page load when every matrix is current: nothing is read or written.
void BM_PreprocessLoadCurrent200x20000(benchmark::State& state) {
  const kalvora::callbacks::Project project(large_paths());
  kalvora::callbacks::init_preprocess_data(project);
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::callbacks::init_preprocess_data(project));
}
BENCHMARK(BM_PreprocessLoadCurrent200x20000)->Unit(benchmark::kMillisecond);

void BM_PreprocessRefresh200x20000(benchmark::State& state) {
  const kalvora::callbacks::Project project(large_paths());
  kalvora::callbacks::init_preprocess_data(project);
  const kalvora::preprocess::Settings settings{.normalization = std::string("MedianNorm"),
                                               .imputation = std::string("SampleMin"),
                                               .filter = std::int64_t{50}};
  for (auto _ : state)
    benchmark::DoNotOptimize(
        kalvora::callbacks::update_preprocess_figure(project, project.source("Large", "bench"), settings).figure);
}
BENCHMARK(BM_PreprocessRefresh200x20000)->Unit(benchmark::kMillisecond)->Iterations(3);

const kalvora::preprocess::Settings kEveryStep{.normalization = std::string("MedianNorm"),
                                               .imputation = std::string("SampleMin"),
                                               .filter = std::int64_t{50}};

// The computation alone, on a matrix in memory.
void BM_Preprocess(benchmark::State& state) {
  const Table source = generated_source(state.range(0), state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::preprocess::preprocess(source, kEveryStep));
}
BENCHMARK(BM_Preprocess)->Args({200, 20000})->Args({1000, 50000})->Unit(benchmark::kMillisecond)->UseRealTime();

// A press of the button: the source (parsed once, before) preprocessed, drawn and written with
// the settings, as the page's first press after a load does.
void BM_PreprocessPress(benchmark::State& state) {
  const std::string paths = sized_paths(state.range(0), state.range(1));
  const kalvora::callbacks::Project project(paths);
  kalvora::callbacks::init_preprocess_data(project);
  const auto source = project.source("Large", "bench");
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvora::callbacks::update_preprocess_figure(project, source, kEveryStep));
  fs::remove_all(fs::path(project.out_dir()).parent_path());
}
BENCHMARK(BM_PreprocessPress)
    ->Args({200, 20000})
    ->Args({1000, 50000})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
