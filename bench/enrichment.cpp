// Speed of the local over-representation test: a 500-gene list against a generated library
// shaped like the GO biological-process one (4,889 sets of 5 to 300 genes out of 20,000), on
// all cores and on one, and the same read from its .gmt file as the dashboard does.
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
#include <string>
#include <vector>

#include <fmt/format.h>
#include <tbb/global_control.h>

#include "enrich/enrich.h"

namespace {

namespace fs = std::filesystem;
using namespace kalvora::enrich;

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
