// Cost of one callback round trip in the web layer (request parsing, handler call, answer
// serialisation) for answers of realistic size: a results table and a heatmap figure; and for
// a request whose value is one object of very many members.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include <fmt/format.h>

#include "web/dash/update_component.h"

using namespace kalvora::web;

namespace {

// A differential-expression-like table: `rows` features, eight columns, a few missing values.
Json table_rows(int rows) {
  std::mt19937 rng(7);
  std::normal_distribution<double> z;
  Json data = Json::array();
  for (int i = 0; i < rows; ++i) {
    const double p = std::abs(z(rng)) / 10;
    data.push_back(Json{{"Feature", "GENE" + std::to_string(i)},
                        {"TargetMedian", z(rng)},
                        {"RefMedian", z(rng)},
                        {"Log2FC(median)", z(rng)},
                        {"Statistic", i % 50 == 0 ? std::nan("") : z(rng)},
                        {"P-value", p},
                        {"FDR", std::min(1.0, p * 3)},
                        {"Significance", p < 0.01 ? "S-U" : ""}});
  }
  return data;
}

// A samples x features heatmap.
Json heatmap(int samples, int features) {
  std::mt19937 rng(11);
  std::normal_distribution<double> z;
  Json rows = Json::array();
  for (int s = 0; s < samples; ++s) {
    Json row = Json::array();
    for (int f = 0; f < features; ++f) row.push_back(z(rng));
    rows.push_back(std::move(row));
  }
  return Json{{"data", Json::array({Json{{"type", "heatmap"}, {"z", std::move(rows)}}})}, {"layout", Json::object()}};
}

void run(benchmark::State& state, Json answer) {
  Application app;
  app.callback({Output("out", "figure"), Output("status", "children")}, {Input("btn", "n_clicks")},
               {State("paths", "data")},
               [&answer](const CallbackArgs&) -> CallbackResult { return {answer, Json("done")}; });
  const std::string body = R"({"output":"..out.figure...status.children..",
    "inputs":[{"id":"btn","property":"n_clicks","value":1}],"changedPropIds":["btn.n_clicks"],
    "state":[{"id":"paths","property":"data","value":"OutDir=/data/out\tMeta=info.txt"}]})";
  std::size_t bytes = 0;
  for (auto _ : state) {
    Response res = update_component(app, body);
    bytes = res.body.size();
    benchmark::DoNotOptimize(res);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_UpdateTable(benchmark::State& state) { run(state, table_rows(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_UpdateTable)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_UpdateHeatmap(benchmark::State& state) {
  run(state, heatmap(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_UpdateHeatmap)->Args({200, 2000})->Args({200, 20000})->Unit(benchmark::kMillisecond);

// A request whose one input is an object of `keys` members ("k0": 0, ...; a million of them
// make 16.8 MB, under the default body cap); the handler only counts them, so the time is the
// reading of the request.
void BM_RequestWithManyKeys(benchmark::State& state) {
  Application app;
  app.callback(Output("out", "children"), {Input("in", "data")}, {},
               [](const CallbackArgs& a) -> CallbackResult { return {Json(a.input(0).size())}; });
  std::string body = R"({"output":"out.children","inputs":[{"id":"in","property":"data","value":{)";
  for (std::int64_t i = 0; i < state.range(0); ++i) body += fmt::format(R"("k{}":{},)", i, i);
  body.back() = '}';
  body += "}]}";
  for (auto _ : state) {
    Response res = update_component(app, body);
    if (res.status != 200 || res.body.find(std::to_string(state.range(0))) == std::string::npos)
      state.SkipWithError("the request was not read whole");
    benchmark::DoNotOptimize(res);
  }
  state.counters["body_mb"] = static_cast<double>(body.size()) / 1e6;
}
BENCHMARK(BM_RequestWithManyKeys)->Arg(10000)->Arg(40000)->Arg(160000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
