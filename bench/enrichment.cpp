// Speed of the local over-representation test: a 500-gene list against a generated library
// shaped like the GO biological-process one (4,889 sets of 5 to 300 genes out of 20,000), on
// all cores and on one, and the same read from its .gmt file as the dashboard does.
//
// Then charts of the enrichment card asked at once through the web layer's request path (one,
// and four), each of another feature set of a generated project, against one user library of
// about 195 MB (near the default cap on gene-set files): the wall time to the last answer and
// the peak memory. Each
// iteration runs in a process of its own, forked before this program starts any thread, so the
// peak is that of the four requests (on top of the little the parent holds).
//
// KALVORA_BENCH_DATA=<folder> keeps the generated library.gmt and list.txt there, for running
// another tool on the same data.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <tbb/global_control.h>

#include "enrich/enrich.h"
#include "page_request.h"
#include "servane/servane.h"
#include "tools/child_run.h"
#include "tools/generated_project.h"

namespace {

namespace fs = std::filesystem;
using namespace kalvora::enrich;
using kalvora::bench::ChildRun;
using kalvora::bench::in_child;
using kalvora::web::Json;

// The large library's terms: 300 genes each drawn from 40,000 names, half of them features of
// the project's matrix; 91,500 terms make about 195 MB.
constexpr std::size_t large_terms = 91500, large_term_genes = 300, large_gene_pool = 40000;
constexpr int project_samples = 24, project_features = 20000;
const char* const feature_set_keys[] = {"Differential@U", "Differential@D", "Decomposition@TOP100",
                                        "FeatureClustering@Cluster:(1)"};

// The generated project with its matrix preprocessed (in a child, so that this process starts
// no thread), a feature-sets table of four sets of 300 features, and the large library as the
// user's "large.gmt". Returns the project-paths text.
std::string write_large_library_project(const fs::path& root) {
  fs::remove_all(root);
  const std::string paths = kalvora::bench::write_generated_project(root, project_samples, project_features);
  const ChildRun preprocessed = in_child([&] {
    const kalvora::web::Application app = kalvora::servane::build_app(paths);
    const std::string load =
        kalvora::bench::request(app, "preprocess-source-dropdown.options", {{"Paths.data", paths}}, "");
    kalvora::bench::answer(app, load);
  });
  if (std::isnan(preprocessed.seconds)) throw std::runtime_error("the project could not be preprocessed");

  fs::create_directories(root / "output" / "FeatureAssociation");
  std::ofstream sets(root / "output" / "FeatureAssociation" / "feature_sets.txt", std::ios::binary);
  sets << "Module\tSource\tLabel\tFeatures\n";
  for (std::size_t s = 0; s < std::size(feature_set_keys); ++s) {
    const std::string key = feature_set_keys[s];
    std::vector<std::string> features;
    for (std::size_t f = 0; f < 300; ++f) features.push_back(fmt::format("G{:05}", 1 + s * 1000 + f * 3));
    sets << key.substr(0, key.find('@')) << "\tProtein\t" << key.substr(key.find('@') + 1) << "\t"
         << fmt::format("{}", fmt::join(features, ";")) << "\n";
  }

  const fs::path folder = root / "output" / "user" / "database" / "enrichment";
  fs::create_directories(folder);
  std::ofstream gmt(folder / "large.gmt", std::ios::binary);
  std::mt19937_64 random(195);
  std::uniform_int_distribution<std::size_t> pick(1, large_gene_pool);
  std::string line;
  for (std::size_t t = 0; t < large_terms; ++t) {
    line = fmt::format("large term {} (LT:{:07})\t", t, t);
    for (std::size_t g = 0; g < large_term_genes; ++g)
      fmt::format_to(std::back_inserter(line), "\tG{:05}", pick(random));
    line += '\n';
    gmt.write(line.data(), static_cast<std::streamsize>(line.size()));
  }
  return paths;
}

void BM_ChartsAtOnceOnALargeLibrary(benchmark::State& state) {
  const auto at_once = static_cast<std::size_t>(state.range(0));
  const fs::path root = fs::temp_directory_path() / "kalvora-bench-enrichment-large";
  const std::string paths = write_large_library_project(root);
  ChildRun last;
  for (auto _ : state) {
    // Without the chart last drawn, which would be shown from its table rather than computed.
    fs::remove_all(root / "output" / "PhenotypeEnrichment");
    last = in_child([&] {
      const kalvora::web::Application app = kalvora::servane::build_app(paths);
      std::vector<std::string> bodies;
      for (std::size_t c = 0; c < at_once; ++c)
        bodies.push_back(kalvora::bench::request(
            app, "enrich-ora-fig.figure",
            {{"feature-sets-inter.data", (root / "output" / "FeatureAssociation" / "feature_sets.txt").string()},
             {"enrich-data-source-dropdown.value", "Protein"},
             {"enrich-feature-set-dropdown.value", feature_set_keys[c]},
             {"enrich-gene-sets-dropdown.value", "large.gmt"},
             {"Paths.data", paths}},
            "enrich-gene-sets-dropdown.value"));
      std::vector<std::thread> charts;
      std::vector<std::string> failures(bodies.size());
      for (std::size_t i = 0; i < bodies.size(); ++i)
        charts.emplace_back([&, i] {
          try {
            const Json figure = kalvora::bench::answer(app, bodies[i])["enrich-ora-fig"]["figure"];
            // The placeholder would mean nothing was tested.
            if (figure["data"].empty()) failures[i] = "no chart for " + std::string(feature_set_keys[i]);
          } catch (const std::exception& e) {
            failures[i] = e.what();
          }
        });
      for (std::thread& chart : charts) chart.join();
      for (const std::string& failure : failures)
        if (!failure.empty()) throw std::runtime_error(failure);
    });
    if (std::isnan(last.seconds)) state.SkipWithError("a chart failed in its process");
    state.SetIterationTime(last.seconds);
  }
  state.counters["peak_rss_MiB"] = last.peak_rss_mib;
  state.counters["gmt_MB"] = static_cast<double>(fs::file_size(root / "output" / "user" / "database" / "enrichment" /
                                                               "large.gmt")) / 1e6;
  fs::remove_all(root);
}
// Registered first: its processes are forked before the other benchmarks start threads.
BENCHMARK(BM_ChartsAtOnceOnALargeLibrary)
    ->ArgName("charts")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

constexpr std::size_t universe_size = 20000, set_count = 4889, list_size = 500;

std::string gene(std::size_t i) { return fmt::format("GENE{:05}", i); }

struct Data {
  GeneSetLibrary library{"GO_like", {}};
  std::vector<std::string> list, universe;
  std::string gmt_path;
  fs::path scratch;  // removed at exit; empty when the data is kept
  ~Data() {
    std::error_code ignored;
    if (!scratch.empty()) fs::remove_all(scratch, ignored);
  }
};

// Set sizes log-normal around 30 genes (a mean near 67, as in the GO library), capped at 300.
Data make_data() {
  Data data;
  std::mt19937_64 random(4889);
  std::lognormal_distribution<double> size(3.4, 1.0);
  std::vector<std::size_t> genes(universe_size);
  for (std::size_t i = 0; i < universe_size; ++i) genes[i] = i;
  for (std::size_t i = 0; i < universe_size; ++i) data.universe.push_back(gene(i));
  for (std::size_t s = 0; s < set_count; ++s) {
    const std::size_t n = std::clamp<std::size_t>(static_cast<std::size_t>(size(random)), 5, 300);
    std::shuffle(genes.begin(), genes.end(), random);
    GeneSet set{fmt::format("term {} (GO:{:07})", s, s), {}};
    for (std::size_t i = 0; i < n; ++i) set.genes.push_back(gene(genes[i]));
    std::sort(set.genes.begin(), set.genes.end());
    data.library.sets.push_back(std::move(set));
  }
  std::shuffle(genes.begin(), genes.end(), random);
  for (std::size_t i = 0; i < list_size; ++i) data.list.push_back(gene(genes[i]));

  const char* keep = std::getenv("KALVORA_BENCH_DATA");
  const fs::path folder = keep ? fs::path(keep) : fs::temp_directory_path() / "kalvora-bench-enrichment";
  fs::create_directories(folder);
  if (!keep) data.scratch = folder;
  data.gmt_path = (folder / "library.gmt").string();
  std::ofstream gmt(data.gmt_path);
  for (const GeneSet& set : data.library.sets)
    gmt << set.term << "\t\t" << fmt::format("{}", fmt::join(set.genes, "\t")) << "\n";
  std::ofstream(folder / "list.txt") << fmt::format("{}\n", fmt::join(data.list, "\n"));
  return data;
}

const Data& data() {
  static const Data made = make_data();
  return made;
}

void BM_LocalEnrichment(benchmark::State& state) {
  const Data& d = data();
  std::unique_ptr<tbb::global_control> one;
  if (state.range(0) == 1) one = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
  std::size_t rows = 0;
  for (auto _ : state) {
    const auto result = over_representation(d.list, d.universe, d.library);
    rows = result.n_rows();
    benchmark::DoNotOptimize(result);
  }
  state.counters["terms_reported"] = static_cast<double>(rows);
}
BENCHMARK(BM_LocalEnrichment)->ArgName("threads")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LocalEnrichmentFromGmtFile(benchmark::State& state) {
  const Data& d = data();
  for (auto _ : state) {
    const auto result = over_representation(d.list, d.universe, read_gmt(d.gmt_path, "GO_like", std::size_t(1) << 30));
    benchmark::DoNotOptimize(result);
  }
  state.counters["gmt_bytes"] = static_cast<double>(fs::file_size(d.gmt_path));
}
BENCHMARK(BM_LocalEnrichmentFromGmtFile)->Unit(benchmark::kMillisecond);

}  // namespace
