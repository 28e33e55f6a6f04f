// Speed of the survival library on a generated clinical table of 10 groups of 10,000 subjects:
// the survival table, the pairwise log-rank p-values from it, and the curves with their bands.

#include <benchmark/benchmark.h>

#include "survival/survival.h"
#include "survival_data.h"

namespace {

using kalvora::Table;

const Table& clinical() {
  static const Table table = kalvora::bench::clinical_table(10, 10'000);
  return table;
}

const Table& survival_table() {
  static const Table table = kalvora::survival::get_durations_and_events(clinical(), std::nullopt, "Group");
  return table;
}

void BM_get_durations_and_events(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(kalvora::survival::get_durations_and_events(clinical(), std::nullopt, "Group"));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(clinical().n_rows()));
}
BENCHMARK(BM_get_durations_and_events)->Unit(benchmark::kMillisecond);

void BM_cal_kmf_pvals(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::survival::cal_kmf_pvals(survival_table()));
}
BENCHMARK(BM_cal_kmf_pvals)->Unit(benchmark::kMillisecond);

void BM_kmf_plot_with_bands(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kalvora::survival::kmf_plot(survival_table(), {.ci_show = true, .xlabel = {}}));
}
BENCHMARK(BM_kmf_plot_with_bands)->Unit(benchmark::kMillisecond);

}  // namespace
