// Writing a callback's answer: the envelope of JSON objects it used to be (the handler's braced
// list copying the figure, the envelope copying it again, then one dump) against the one-pass
// text written straight from moved values, and gzip at level 1 on that text. Both ways free
// what they built; the figure the handler computed is not counted.
#include <benchmark/benchmark.h>

#include <random>

#include <fmt/format.h>

#include "web/answer_text.h"
#include "web/gzip.h"
#include "web/json_text.h"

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

const std::vector<Dependency> outputs_of{{"graph", "figure"}, {"loading", "children"}};

void BM_AnswerEnvelope(benchmark::State& state) {
  const Json figure = heatmap(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
BENCHMARK(BM_AnswerEnvelope)->Args({200, 20000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnswerText(benchmark::State& state) {
  const Json figure = heatmap(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
BENCHMARK(BM_AnswerText)->Args({200, 20000})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GzipAnswer(benchmark::State& state) {
  const Json figure = heatmap(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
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
BENCHMARK(BM_GzipAnswer)->Args({200, 20000})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
