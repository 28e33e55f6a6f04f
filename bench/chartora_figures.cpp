// Figure building on realistic sizes: a 20,000-feature differential table and expression
// matrices up to 1,000 samples x 50,000 features, including the JSON text sent to the browser
// (its size in the "bytes" counter).
#include <benchmark/benchmark.h>

#include <random>

#include "all_points_distribution.h"
#include "chartora/chartora.h"
#include "fixtures.h"

namespace {

using kalvora::Column;

std::string label(const char* prefix, std::size_t i) { return std::string(prefix).append(std::to_string(i)); }
using kalvora::Table;

// Draws n rows named P0, P1 and so on from fixed seed 7, so every run times the same table: log2
// fold changes are normal with spread 1.2 and the -Log10(FDR) values are exponential with rate
// 0.7.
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
    // Only every third row gets a class, the rest stay missing; since 3 and 4 share no factor,
    // rows 0, 3, 6 and 9 take U, S-D, D and S-U, so all four classes cycle evenly.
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

// Fills a samples-by-features table with normal values of mean 20 and spread 2 from fixed seed 11;
// 200 x 20,000 gives four million values.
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
  // Built once, outside the timed loop, so only the four-sample correlation figure and its
  // serialisation are measured.
  const Table matrix = expression_matrix(200, 20000);
  const std::vector<std::string> chosen{"S0", "S1", "S2", "S3"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(kalvora::chartora::qc_corr_matrix_plot(matrix, chosen).dump());
  }
}
BENCHMARK(BM_QcCorrMatrixToText)->Unit(benchmark::kMillisecond);

// One matrix at a time: the largest holds 50 million values.
const Table& generated_matrix(std::size_t samples, std::size_t features) {
  // Holds a single matrix and its shape across benchmarks; a call with a new shape replaces it,
  // and a repeated shape reuses it without regenerating.
  static std::pair<std::size_t, std::size_t> shape;
  static Table matrix;
  if (shape != std::pair(samples, features)) {
    // Emptying the table first releases the old matrix before the next is generated, so two are
    // never held at once; at 1,000 x 50,000 each is 50 million doubles, about 400 MB.
    matrix = Table();
    matrix = kalvora::chartora::testing::expression_with_outliers(samples, features, 42);
    shape = {samples, features};
  }
  return matrix;
}

template <typename Build>
void figure_to_text(benchmark::State& state, Build build) {
  const Table& matrix = generated_matrix(static_cast<std::size_t>(state.range(0)),
                                         static_cast<std::size_t>(state.range(1)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = build(matrix).dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_SampleDistributionToText(benchmark::State& state) {
  figure_to_text(state, [](const Table& m) { return kalvora::chartora::sample_distribution(m, "Protein"); });
}
BENCHMARK(BM_SampleDistributionToText)
    ->Args({128, 12625})->Args({200, 20000})->Args({1000, 50000})->Unit(benchmark::kMillisecond);

// The figure the precomputed boxes replaced: every value sent for plotly.js to summarise.
void BM_AllPointsDistributionToText(benchmark::State& state) {
  figure_to_text(state, [](const Table& m) {
    return kalvora::chartora::testing::all_points_distribution(m, "Protein", 500);
  });
}
BENCHMARK(BM_AllPointsDistributionToText)->Args({128, 12625})->Args({200, 20000})->Unit(benchmark::kMillisecond);

// "Select All" in the QC card: 63 samples chosen, the first five drawn.
void BM_QcCorrMatrixAllSelectedToText(benchmark::State& state) {
  // Passing the matrix's whole index selects every sample, here all 63.
  figure_to_text(state, [](const Table& m) { return kalvora::chartora::qc_corr_matrix_plot(m, m.index); });
}
BENCHMARK(BM_QcCorrMatrixAllSelectedToText)->Args({63, 12625})->Unit(benchmark::kMillisecond);

void BM_HeatmapToText(benchmark::State& state) {
  // Constant values and repeated ids keep the input trivial, so the time goes to building and
  // dumping a 2,000 x 200 heatmap: one 200-wide row of sample labels and 2,000 one-value rows of
  // feature labels.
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
