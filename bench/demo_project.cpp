// How long `kalvora demo` spends generating and writing its project.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "demo/demo_project.h"

namespace {

// DoNotOptimize holds on to the returned tables, so the generation cannot be dropped as unused
// work.
void BM_make_demo_tables(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::demo::make_demo_tables());
}
BENCHMARK(BM_make_demo_tables)->Unit(benchmark::kMillisecond);

void BM_write_demo_project(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / "kalvora-bench-demo";
  // Every iteration writes to the same temp folder, so after the first pass it writes over files
  // already there; the folder is removed only after timing ends.
  for (auto _ : state) kalvora::demo::write_demo_project(folder.string());
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_write_demo_project)->Unit(benchmark::kMillisecond);

}  // namespace
