// Writing a callback's answer: the envelope of JSON objects it used to be (the handler's braced
// list copying the figure, the envelope copying it again, then one dump) against the one-pass
// text written straight from moved values, and gzip at level 1 on that text. Both ways free
// what they built; the figure the handler computed is not counted.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

#include <fmt/format.h>

#include "web/dash/answer_text.h"
#include "web/dash/json_text.h"
#include "web/http/gzip.h"

using namespace kalvora::web;

namespace {

// A samples x features heatmap with its axis labels.
Json heatmap(int samples, int features) {
  std::mt19937 rng(11);
  std::normal_distribution<double> z;
  Json rows = Json::array(), x = Json::array(), y = Json::array();
  for (int f = 0; f < features; ++f) x.push_back(fmt::format("F{}", f));
  for (int s = 0; s < samples; ++s) {
    y.push_back(fmt::format("S{}", s));
    Json row = Json::array();
    for (int f = 0; f < features; ++f) row.push_back(z(rng));
    rows.push_back(std::move(row));
  }
  return Json{{"data", Json::array({Json{{"type", "heatmap"}, {"z", std::move(rows)}, {"x", std::move(x)},
                                         {"y", std::move(y)}}})},
              {"layout", Json::object()}};
}

// A results table as a DataTable's rows: `rows` objects of eight named columns.
Json table_rows(int rows) {
  std::mt19937 rng(7);
  std::normal_distribution<double> z;
  Json data = Json::array();
  for (int i = 0; i < rows; ++i) {
    const double p = std::abs(z(rng)) / 10;
    data.push_back(Json{{"Feature", fmt::format("GENE{}", i)}, {"TargetMedian", z(rng)}, {"RefMedian", z(rng)},
                        {"Log2FC(median)", z(rng)}, {"Statistic", z(rng)}, {"P-value", p},
                        {"FDR", std::min(1.0, p * 3)}, {"Significance", p < 0.01 ? "S-U" : ""}});
  }
  return data;
}

// Args: {0, samples, features} a heatmap, {1, rows, 0} a table.
Json answer_value(const benchmark::State& state) {
  const int a = static_cast<int>(state.range(1)), b = static_cast<int>(state.range(2));
  return state.range(0) == 0 ? heatmap(a, b) : table_rows(a);
}

void shapes(benchmark::internal::Benchmark* b) {
  b->Args({0, 200, 20000})->Args({1, 100000, 0})->Unit(benchmark::kMillisecond)->UseRealTime();
}

const std::vector<Dependency> outputs_of{{"graph", "figure"}, {"loading", "children"}};

void BM_AnswerEnvelope(benchmark::State& state) {
  const Json figure = answer_value(state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    CallbackResult result = {figure, Json("")};  // the handler's `return {figure, loading};`
    Json response = Json::object();
    for (std::size_t i = 0; i < outputs_of.size(); ++i)
      response[outputs_of[i].id][outputs_of[i].property] = std::move(*result[i]);
    const std::string text = to_json_text(Json{{"multi", true}, {"response", response}});
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_AnswerEnvelope)->Apply(shapes);

void BM_AnswerText(benchmark::State& state) {
  const Json figure = answer_value(state);
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Json fresh = figure;  // what the handler built
    state.ResumeTiming();
    const CallbackResult result = outputs(std::move(fresh), "");
    const std::string text = answer_text(outputs_of, result);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_AnswerText)->Apply(shapes);

void BM_GzipAnswer(benchmark::State& state) {
  const Json figure = answer_value(state);
  const std::string text = answer_text(outputs_of, outputs(Json(figure), ""));
  std::size_t packed = 0;
  for (auto _ : state) {
    const std::string zipped = gzip(text);
    packed = zipped.size();
    benchmark::DoNotOptimize(zipped.data());
  }
  state.counters["ratio"] = static_cast<double>(text.size()) / static_cast<double>(packed);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GzipAnswer)->Apply(shapes);

}  // namespace
