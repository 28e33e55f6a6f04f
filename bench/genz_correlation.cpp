// Speed of the glycosylation-enzyme correlation (calc_corr_genz: read both matrices, correlate,
// cluster both axes, write the table, build the heatmap) on generated matrices of 60 samples:
// 1,500 glycoforms x 78 enzymes, and 20,000 glycoforms. bench/scipy_genz.py runs the Python
// stack on the same values.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "callbacks/genz/genz_correlation.h"
#include "callbacks/genz/genz_table.h"
#include "table/write_table.h"

namespace {

namespace fs = std::filesystem;
using kalvora::Table;

// Integer hashing (exact in any language) over one of seven profiles per feature.
double value(std::uint64_t feature, std::uint64_t sample, std::uint64_t salt) {
  // Unsigned arithmetic wraps the same way on any platform, and the modulus keeps h between 0 and
  // 65535; for example, feature 0, sample 0 and salt 1 give h = 97.
  const std::uint64_t h = (feature * 2654435761u + sample * 40503u + salt * 97u) % 65536u;
  // One is added when sample % 7 equals feature % 7, so features sharing a remainder rise in the
  // same samples; the example above gives 97 / 65536 + 1, about 1.0015.
  return static_cast<double>(h) / 65536.0 + (sample % 7 == feature % 7 ? 1.0 : 0.0);
}

Table matrix(const std::vector<std::string>& features, std::size_t samples, std::uint64_t salt) {
  std::vector<std::string> ids;
  for (std::size_t s = 0; s < samples; ++s) ids.push_back(fmt::format("S{}", s + 1));
  std::vector<double> values;
  // Values are pushed sample by sample, so each row is a sample and each column a feature,
  // matching the ids-then-features order passed to from_matrix.
  for (std::size_t s = 0; s < samples; ++s)
    for (std::size_t f = 0; f < features.size(); ++f) values.push_back(value(f, s, salt));
  return Table::from_matrix(ids, features, values);
}

struct Project {
  fs::path root;
  std::string expr_paths;
  std::vector<std::string> samples;
};

Project project(std::size_t glycoforms) {
  // The glycoform count is part of the folder name, so the two sizes write to separate folders.
  Project p{fs::temp_directory_path() / fmt::format("kalvora-bench-genz-{}", glycoforms), {}, {}};
  fs::create_directories(p.root / "out" / "Preprocess");
  fs::create_directories(p.root / "genz");
  std::vector<std::string> names;
  for (std::size_t g = 0; g < glycoforms; ++g) names.push_back(fmt::format("GP{}_N{}H{}F{}S{}G0", g, 2 + g % 3, 3 + g % 6, g % 2, g % 3));
  // The glycoform matrix uses salt 1 and the enzyme matrix salt 2, so the two share profiles but
  // differ in their noise.
  kalvora::write_table(matrix(names, 60, 1), (p.root / "out/Preprocess/glyco_preprocess.txt").string());
  kalvora::write_table(matrix(kalvora::callbacks::enzyme_stages().genes, 60, 2),
                       (p.root / "out/Preprocess/protein_preprocess.txt").string());
  // Empty tables are written at the paths that expr_paths names, while the generated values go
  // under out/Preprocess.
  for (const char* f : {"glyco.txt", "protein.txt"}) kalvora::write_table(Table{}, (p.root / f).string());
  // Entries in the paths text are name=path, separated by newlines.
  p.expr_paths = "Glycoform=" + (p.root / "glyco.txt").string() + "\nProtein=" + (p.root / "protein.txt").string();
  // These ids match the S1 to S60 rows of both matrices.
  for (std::size_t s = 0; s < 60; ++s) p.samples.push_back(fmt::format("S{}", s + 1));
  return p;
}

void BM_calc_corr_genz(benchmark::State& state) {
  // The files are written before the loop, so only calc_corr_genz is timed, and they are removed
  // after it.
  const Project p = project(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(kalvora::callbacks::calc_corr_genz(p.expr_paths, "Protein", p.samples,
                                                                (p.root / "out").string(), (p.root / "genz").string()));
  fs::remove_all(p.root);
}
BENCHMARK(BM_calc_corr_genz)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime();
// The 20,000-glycoform case runs a single iteration.
BENCHMARK(BM_calc_corr_genz)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
