// Figure building on realistic sizes: a 20,000-feature differential table and a
// 200-sample x 20,000-feature matrix, including the JSON text sent to the browser.
#include <benchmark/benchmark.h>

#include <random>

#include "chartora/chartora.h"

namespace {

using kalvora::Column;

std::string label(const char* prefix, std::size_t i) { return std::string(prefix).append(std::to_string(i)); }
using kalvora::Table;

Table differential_table(std::size_t n) {
  std::mt19937 rng(7);
  std::normal_distribution<double> fc(0, 1.2);
  std::exponential_distribution<double> fdr(0.7);
  const char* classes[] = {"U", "S-U", "D", "S-D"};
  Table table;
  std::vector<double> x, y;
  std::vector<std::optional<std::string>> sig;
  for (std::size_t i = 0; i < n; ++i) {
    table.index.push_back(label("P", i));
    x.push_back(fc(rng));
    y.push_back(fdr(rng));
    if (i % 3 == 0) {
      sig.emplace_back(classes[i % 4]);
    } else {
      sig.emplace_back(std::nullopt);
    }
  }
  table.add_column("Log2FC(median)", Column::of_floats(std::move(x)));
  table.add_column("-Log10(FDR)", Column::of_floats(std::move(y)));
  table.add_column("Significance", Column::of_texts(std::move(sig)));
  return table;
}

Table expression_matrix(std::size_t samples, std::size_t features) {
  std::mt19937 rng(11);
  std::normal_distribution<double> value(20, 2);
  std::vector<std::string> index, columns;
  for (std::size_t s = 0; s < samples; ++s) index.push_back(label("S", s));
  for (std::size_t f = 0; f < features; ++f) columns.push_back(label("F", f));
  std::vector<double> values(samples * features);
  for (double& v : values) v = value(rng);
  return Table::from_matrix(std::move(index), std::move(columns), values);
}

void BM_VolcanoToText(benchmark::State& state) {
  const Table table = differential_table(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(kalvora::chartora::volcano(table).dump());
  }
}
BENCHMARK(BM_VolcanoToText)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_QcCorrMatrixToText(benchmark::State& state) {
  const Table matrix = expression_matrix(200, 20000);
  const std::vector<std::string> chosen{"S0", "S1", "S2", "S3"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(kalvora::chartora::qc_corr_matrix_plot(matrix, chosen).dump());
  }
}
BENCHMARK(BM_QcCorrMatrixToText)->Unit(benchmark::kMillisecond);

void BM_HeatmapToText(benchmark::State& state) {
  const std::size_t features = 2000, samples = 200;
  kalvora::chartora::Matrix z(features, std::vector<double>(samples, 0.5));
  std::vector<std::string> sample_ids(samples, "S"), feature_ids(features, "F");
  kalvora::chartora::Matrix sample_labels{std::vector<double>(samples, 1)};
  kalvora::chartora::Matrix feature_labels(features, std::vector<double>{2});
  kalvora::chartora::TextMatrix sample_text{std::vector<std::string>(samples, "g")};
  kalvora::chartora::TextMatrix feature_text(features, std::vector<std::string>{"c"});
  for (auto _ : state) {
    benchmark::DoNotOptimize(kalvora::chartora::heatmap_plot(z, sample_ids, feature_ids, sample_labels,
                                                             feature_labels, sample_text, feature_text)
                                 .dump());
  }
}
BENCHMARK(BM_HeatmapToText)->Unit(benchmark::kMillisecond);

}  // namespace
