// The dashboard's road through the web layer's request path (no socket): the differential
// button's request to its answer, warm (its tables in the process's cache) and cold (the cache
// emptied first, so every table is parsed), and the figures' answers after it (time and bytes),
// on the demo project and on generated projects of 128 x 12,625, 200 x 20,000 and 1,000 x 50,000.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "callbacks/project/result_tables.h"
#include "demo/demo_project.h"
#include "page_request.h"
#include "servane/servane.h"
#include "table/table_cache.h"
#include "web/dash/update_component.h"

namespace {

namespace fs = std::filesystem;
using kalvora::bench::answer;
using kalvora::bench::request;
using kalvora::Column;
using kalvora::Table;
using kalvora::web::Json;

// Log2 ratios, a shift in every tenth feature of the tumours, about 2% missing.
void write_large_project(const fs::path& root, std::size_t samples, std::size_t features) {
  // The output folder is created first because the paths text names root/output as OutDir.
  fs::create_directories(root / "output");
  std::vector<std::string> ids, names;
  std::vector<std::optional<std::string>> status;
  // Even positions are Tumor and odd ones Normal, so SPL 001 is Tumor and SPL 002 is Normal; {:03}
  // only pads, so sample 1,000 becomes SPL 1000.
  for (std::size_t s = 0; s < samples; ++s) {
    ids.push_back(fmt::format("SPL {:03}", s + 1));
    status.push_back(s % 2 == 0 ? "Tumor" : "Normal");
  }
  for (std::size_t f = 0; f < features; ++f) names.push_back(fmt::format("G{:05}", f + 1));
  std::mt19937_64 random(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<double> values(samples * features);
  // The matrix is row-major, so cell (s, f) sits at s·features + f. The missing draw comes first,
  // and noise is drawn only for kept cells. Even samples get +1.0 on every tenth feature (G00001,
  // G00011, …), which gives the t-test a signal between Tumor and Normal.
  for (std::size_t s = 0; s < samples; ++s)
    for (std::size_t f = 0; f < features; ++f)
      values[s * features + f] =
          uniform(random) < 0.02 ? std::nan("") : noise(random) + (f % 10 == 0 && s % 2 == 0 ? 1.0 : 0.0);
  // The phenotype table is indexed by the same sample IDs as the matrix, so its
  // Pathological_Status lines up with the matrix rows.
  Table info;
  info.index_name = "SampleID";
  info.index = ids;
  info.add_column("Pathological_Status", Column::of_texts(status));
  kalvora::callbacks::save_expr_path((root / "info.txt").string(), info);
  kalvora::callbacks::save_expr_path((root / "protein.txt").string(),
                                     Table::from_matrix(ids, names, values, "SampleID"));
}

// Holds one per project name: its paths text, the sources the diff request selects, the app built
// from those paths, and the last run's diff-inter data.
struct Project {
  std::string paths;
  Json sources;
  kalvora::web::Application app;
  std::string summary;  // of the last run
};

using kalvora::bench::answer;
using kalvora::bench::request;

// Keys are "id.property". One click, with run-diff-button.n_clicks named as the changed property,
// makes this a press. The groups Tumor and Normal match the labels that write_large_project
// writes.
std::string diff_request(const Project& p) {
  return request(p.app, "diff-inter.data",
                 {{"diff-data-source-dropdown.value", p.sources},
                  {"run-diff-button.n_clicks", 1},
                  {"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"},
                  {"phenotype-dropdown.value", "Pathological_Status"},
                  {"target-groups-dropdown.value", "Tumor"},
                  {"refer-groups-dropdown.value", "Normal"},
                  {"diff-fdr-input.value", 0.05},
                  {"diff-log2fc-input.value", 2},
                  {"Paths.data", p.paths}},
                 "run-diff-button.n_clicks");
}

// Written, preprocessed and run once per process; the figures then read the last run. `name`:
// "demo" or "SAMPLESxFEATURES".
Project& project(const std::string& name) {
  // Projects live behind unique_ptr, so references returned earlier stay valid as the map grows.
  // operator[] leaves an empty slot on first use, and that slot stays empty if building throws.
  static std::map<std::string, std::unique_ptr<Project>> projects;
  auto& slot = projects[name];
  if (slot) return *slot;
  const fs::path root = fs::temp_directory_path() / ("kalvora-bench-servane-" + name);
  fs::remove_all(root);
  std::string paths;
  Json sources;
  if (name == "demo") {
    kalvora::demo::write_demo_project(root.string());
    paths = kalvora::demo::demo_paths_text(root.string());
    sources = Json::array({"Glycoform", "Protein"});
  } else {
    std::size_t samples = 0, features = 0;
    // A name such as "200x20000" parses into 200 samples and 20,000 features; anything else
    // throws.
    if (std::sscanf(name.c_str(), "%zux%zu", &samples, &features) != 2) throw std::invalid_argument(name);
    write_large_project(root, samples, features);
    paths = fmt::format("OutDir={0}/output\tMeta={0}/info.txt\tProtein={0}/protein.txt", root.string());
    sources = Json::array({"Protein"});
  }
  // The app is built only after the files exist.
  slot = std::make_unique<Project>(Project{paths, sources, kalvora::servane::build_app(paths), {}});
  // The source dropdown's options are requested once with no changed property; its answer is
  // dropped, and only a non-200 status matters, since that throws.
  answer(slot->app, request(slot->app, "preprocess-source-dropdown.options", {{"Paths.data", paths}}, ""));
  // The diff run's diff-inter data is kept for the volcano request.
  slot->summary = answer(slot->app, diff_request(*slot))["diff-inter"]["data"].get<std::string>();
  return *slot;
}

// Answers `body` once per iteration, the cache emptied before each when `cold`; reports the
// answer's bytes.
void answer_loop(benchmark::State& state, const Project& p, const std::string& body, bool cold) {
  // Only the size of the last answer is reported.
  std::size_t bytes = 0;
  for (auto _ : state) {
    if (cold) {
      // Clearing is untimed, so cold timings cover parsing and the computation, not the emptying.
      state.PauseTiming();
      kalvora::TableCache::global().clear();
      state.ResumeTiming();
    }
    auto res = kalvora::web::update_component(p.app, body);
    // A failed answer marks the benchmark as errored, with the answer's body as its message.
    if (res.status != 200) state.SkipWithError(res.body.c_str());
    bytes = res.body.size();
    benchmark::DoNotOptimize(res);
  }
  state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_DiffButton(benchmark::State& state, const std::string& name) {
  // The first benchmark of each size writes and runs its project here, before the timed loop.
  const Project& p = project(name);
  answer_loop(state, p, diff_request(p), false);
}

void BM_DiffButtonCold(benchmark::State& state, const std::string& name) {
  const Project& p = project(name);
  answer_loop(state, p, diff_request(p), true);
}

void BM_VolcanoFigure(benchmark::State& state, const std::string& name) {
  const Project& p = project(name);
  // Sends the stored summary as diff-inter.data and names it as the changed property, as the page
  // does after a run.
  answer_loop(state, p,
              request(p.app, "diff-volcano-fig.figure",
                      {{"run-diff-button.n_clicks", 1},
                       {"diff-inter.data", p.summary},
                       {"diff-fig-source-dropdown.value", "Protein"},
                       {"Paths.data", p.paths}},
                      "diff-inter.data"),
              false);
}

// The sample-distribution figure of the preprocessed matrix, as a change of source draws it.
void BM_SampleDistributionFigure(benchmark::State& state, const std::string& name) {
  const Project& p = project(name);
  answer_loop(state, p,
              request(p.app, "preprocess-figure.figure",
                      {{"preprocess-source-dropdown.value", "Protein"}, {"Paths.data", p.paths}},
                      "preprocess-source-dropdown.value"),
              false);
}

// Registers one benchmark per size, for example "BM_DiffButton/200x20000", each passing its size
// string on to project().
void sizes(const std::string& benchmark_name, void (*fn)(benchmark::State&, const std::string&)) {
  for (const char* size : {"demo", "128x12625", "200x20000", "1000x50000"})
    benchmark::RegisterBenchmark((benchmark_name + "/" + size).c_str(), fn, std::string(size))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

// Runs the registrations during static initialisation; the bool itself is never read.
const bool registered = [] {
  sizes("BM_DiffButton", BM_DiffButton);
  sizes("BM_DiffButtonCold", BM_DiffButtonCold);
  sizes("BM_VolcanoFigure", BM_VolcanoFigure);
  sizes("BM_SampleDistributionFigure", BM_SampleDistributionFigure);
  return true;
}();

}  // namespace
