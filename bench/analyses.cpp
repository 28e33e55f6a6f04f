// Each analysis's run button, pressed through the web layer's request path (no socket), on the
// generated projects of tools/generated_project.h at 200 x 20,000 and 1,000 x 50,000, their
// source preprocessed as bench/protocol_presses.js presses it (missing-value filter at 50 %,
// median normalisation): the preprocessing press (matrix computed, drawn and written), Welch
// and Mann-Whitney, the principal components, the association with "Age (Numerical)" and with
// "Response (Categorical)", and the ROC figure of one feature after it. Every press after the
// first of a process finds its matrix parsed, as the dashboard's presses after a preprocessing
// press do.
//
// bench/python/vectorised_forms.py times the same analyses written with vectorised numpy,
// scipy and scikit-learn calls on the same files: with KALVORA_BENCH_PROJECTS=<folder> the
// projects are written to <folder>/<samples>x<features> and kept there.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "page_request.h"
#include "servane/servane.h"
#include "tools/generated_project.h"

namespace {

namespace fs = std::filesystem;
using kalvora::bench::answer;
using kalvora::bench::Json;
using kalvora::bench::request;

struct Session {
  std::string paths;
  kalvora::web::Application app;
  Json numeric;                 // the numeric phenotype table's path, as its store holds it
  std::string age, response;    // the association's phenotypes, as its dropdown offers them
  Json association;             // the summary of the last association with Response
  std::vector<std::string> roc_features;
};

std::string option_starting(const Json& options, const std::string& prefix) {
  for (const Json& o : options)
    if (o["value"].get<std::string>().rfind(prefix, 0) == 0) return o["value"];
  throw std::runtime_error("no option starting with " + prefix);
}

std::string preprocessing_press(const Session& s) {
  return request(s.app, "preprocess-figure.figure",
                 {{"preprocess-button.n_clicks", 1},
                  {"preprocess-source-dropdown.value", "Protein"},
                  {"Paths.data", s.paths},
                  {"preprocess-transform-dropdown.value", "NA"},
                  {"preprocess-max-miss-ratio-input.value", 50},
                  {"preprocess-normalization-dropdown.value", "MedianNorm"},
                  {"preprocess-imputation-dropdown.value", "NA"}},
                 "preprocess-button.n_clicks");
}

std::string differential_press(const Session& s, const char* method) {
  return request(s.app, "diff-inter.data",
                 {{"diff-data-source-dropdown.value", Json::array({"Protein"})},
                  {"run-diff-button.n_clicks", 1},
                  {"diff-exp-analysis-methods-dropdown.value", method},
                  {"phenotype-dropdown.value", "Pathological_Status"},
                  {"target-groups-dropdown.value", "Tumor"},
                  {"refer-groups-dropdown.value", "Normal"},
                  {"diff-fdr-input.value", 0.05},
                  {"diff-log2fc-input.value", 1.5},
                  {"Paths.data", s.paths}},
                 "run-diff-button.n_clicks");
}

std::string pca_press(const Session& s) {
  return request(s.app, "decomposition-inter.data",
                 {{"run-decomposition-button.n_clicks", 1},
                  {"decomposition-data-source-dropdown.value", Json::array({"Protein"})},
                  {"decomposition-method-dropdown.value", "PCA"},
                  {"Paths.data", s.paths}},
                 "run-decomposition-button.n_clicks");
}

// Every sample with a value of `phenotype` (the tag of a numerical one offers them all at once).
std::string association_press(const Session& s, const std::string& phenotype, const Json& groups) {
  return request(s.app, "phenotype-feature-result-inter.data",
                 {{"run-assoc-button.n_clicks", 1},
                  {"numeric-info-inter.data", s.numeric},
                  {"assoc-data-source-dropdown.value", "Protein"},
                  {"assoc-phenotype-dropdown.value", phenotype},
                  {"assoc-target-phenotype-dropdown.value", phenotype},
                  {"assoc-target-groups-dropdown.value", groups},
                  {"assoc-feature-set-dropdown.value", "All Features"},
                  {"Paths.data", s.paths}},
                 "run-assoc-button.n_clicks");
}

std::string roc_figure(const Session& s, const std::string& feature) {
  return request(s.app, "assoc-roc-fig.figure",
                 {{"phenotype-feature-result-inter.data", s.association},
                  {"assoc-roc-figure-feature-dropdown.value", feature},
                  {"Paths.data", s.paths}},
                 "assoc-roc-figure-feature-dropdown.value");
}

// Written, loaded and preprocessed once per process and size.
Session& session(int samples, int features) {
  static std::map<std::pair<int, int>, std::unique_ptr<Session>> sessions;
  auto& slot = sessions[{samples, features}];
  if (slot) return *slot;
  const std::string name = std::to_string(samples) + "x" + std::to_string(features);
  const char* kept = std::getenv("KALVORA_BENCH_PROJECTS");
  const fs::path root = kept ? fs::path(kept) / name : fs::temp_directory_path() / ("kalvora-bench-analyses-" + name);
  fs::remove_all(root);
  const std::string paths = kalvora::bench::write_generated_project(root, samples, features);
  slot = std::make_unique<Session>(Session{paths, kalvora::servane::build_app(paths), {}, {}, {}, {}, {}});
  Session& s = *slot;
  answer(s.app, request(s.app, "preprocess-source-dropdown.options", {{"Paths.data", paths}}, ""));
  answer(s.app, preprocessing_press(s));
  s.numeric = answer(s.app, request(s.app, "numeric-info-inter.data", {{"Paths.data", paths}}, ""))["numeric-info-inter"]["data"];
  const Json phenotypes = answer(s.app, request(s.app, "assoc-phenotype-dropdown.options",
                                                {{"numeric-info-inter.data", s.numeric}, {"Paths.data", paths}}, ""));
  s.age = option_starting(phenotypes["assoc-phenotype-dropdown"]["options"], "Age");
  s.response = option_starting(phenotypes["assoc-phenotype-dropdown"]["options"], "Response");
  return s;
}

void press_loop(benchmark::State& state, const Session& s, const std::string& body) {
  for (auto _ : state) benchmark::DoNotOptimize(answer(s.app, body));
}

void BM_PreprocessingPress(benchmark::State& state) {
  Session& s = session(state.range(0), state.range(1));
  press_loop(state, s, preprocessing_press(s));
}

void BM_DifferentialPress(benchmark::State& state, const char* method) {
  Session& s = session(state.range(0), state.range(1));
  press_loop(state, s, differential_press(s, method));
}

void BM_PcaPress(benchmark::State& state) {
  Session& s = session(state.range(0), state.range(1));
  press_loop(state, s, pca_press(s));
}

void BM_AssociationPress(benchmark::State& state, bool categorical) {
  Session& s = session(state.range(0), state.range(1));
  const std::string body = categorical ? association_press(s, s.response, Json::array({"No", "Yes"}))
                                       : association_press(s, s.age, Json::array({"All Samples"}));
  press_loop(state, s, body);
  if (!categorical) return;
  s.association = answer(s.app, body)["phenotype-feature-result-inter"]["data"];
  const Json options = answer(s.app, request(s.app, "assoc-corr-fig.figure",
                                             {{"phenotype-feature-result-inter.data", s.association},
                                              {"Paths.data", s.paths}},
                                             "phenotype-feature-result-inter.data"))["assoc-roc-figure-feature-dropdown"]["options"];
  for (std::size_t i : {std::size_t{0}, options.size() / 2, options.size() - 1})
    s.roc_features.push_back(options.at(i)["value"]);
}

// After the Response association: one feature's curve, a different feature each time.
void BM_RocFigure(benchmark::State& state) {
  Session& s = session(state.range(0), state.range(1));
  if (s.roc_features.empty()) {
    state.SkipWithError("the Response association runs first");
    return;
  }
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    const auto res = kalvora::web::update_component(s.app, roc_figure(s, s.roc_features[i++ % s.roc_features.size()]));
    if (res.status != 200) state.SkipWithError(res.body.c_str());
    bytes = res.body.size();
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Args({200, 20000})->Args({1000, 50000})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_PreprocessingPress)->Apply(sizes)->Iterations(3);
BENCHMARK_CAPTURE(BM_DifferentialPress, welch, "T-test(Unpaired)")->Apply(sizes);
BENCHMARK_CAPTURE(BM_DifferentialPress, mann_whitney, "Wilcoxon(Unpaired)")->Apply(sizes);
BENCHMARK(BM_PcaPress)->Apply(sizes);
BENCHMARK_CAPTURE(BM_AssociationPress, age, false)->Apply(sizes);
BENCHMARK_CAPTURE(BM_AssociationPress, response, true)->Apply(sizes);
BENCHMARK(BM_RocFigure)->Apply(sizes);

}  // namespace
