// Building the dashboard page and writing it as the JSON the browser fetches on every visit.
#include <benchmark/benchmark.h>

#include "layout/layout.h"

namespace {

const std::string paths = "OutDir=/data/out\tMeta=clinical_information3.txt\tProtein=protein.txt\tGlycoform=glyco.txt";

void BM_build_layout(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::layout::build_layout(paths));
}
BENCHMARK(BM_build_layout)->Unit(benchmark::kMicrosecond);

void BM_layout_json_text(benchmark::State& state) {
  const auto page = kalvora::layout::build_layout(paths);
  for (auto _ : state) benchmark::DoNotOptimize(page.dump());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.dump().size()));
}
BENCHMARK(BM_layout_json_text)->Unit(benchmark::kMicrosecond);

}  // namespace
