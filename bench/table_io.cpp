// Reading and writing float matrices as TSV: samples x features of log2-ratio-like values.
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "table/read_csv.h"
#include "table/write_table.h"

namespace {

namespace fs = std::filesystem;
using kalvora::Table;

Table generated_matrix(int rows, int cols) {
  std::mt19937_64 rng(20261214);
  std::normal_distribution<double> value(0.0, 1.5);
  std::bernoulli_distribution missing(0.02);
  std::vector<std::string> index, columns;
  for (int r = 0; r < rows; ++r) index.push_back("Sample_" + std::to_string(r));
  for (int c = 0; c < cols; ++c) columns.push_back("Feature_" + std::to_string(c));
  std::vector<double> values(static_cast<std::size_t>(rows) * cols);
  for (double& v : values) v = missing(rng) ? std::nan("") : value(rng);
  return Table::from_matrix(index, columns, values, "Sample");
}

// The temporary folder of this run, removed at exit.
struct BenchFolder {
  fs::path dir = fs::temp_directory_path() / ("kalvora_bench_" + std::to_string(::getpid()));
  BenchFolder() { fs::create_directories(dir); }
  ~BenchFolder() { fs::remove_all(dir); }
};

fs::path bench_folder() {
  static const BenchFolder folder;
  return folder.dir;
}

struct Matrix {
  Table table;
  std::string path;
  std::size_t bytes = 0;
};

const Matrix& matrix(int rows, int cols) {
  static std::map<std::pair<int, int>, Matrix> cache;
  auto [it, fresh] = cache.try_emplace({rows, cols});
  if (fresh) {
    it->second.table = generated_matrix(rows, cols);
    it->second.path = (bench_folder() / ("m_" + std::to_string(rows) + "x" + std::to_string(cols) + ".txt")).string();
    kalvora::write_table(it->second.table, it->second.path);
    it->second.bytes = fs::file_size(it->second.path);
  }
  return it->second;
}

void BM_ReadTsv(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(2)));
  const Matrix& m = matrix(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    Table t = kalvora::read_csv(m.path, {'\t', true});
    benchmark::DoNotOptimize(t.data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.bytes));
}

void BM_WriteTsv(benchmark::State& state) {
  tbb::global_control threads(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(2)));
  const Matrix& m = matrix(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const std::string out = (bench_folder() / "written.txt").string();
  for (auto _ : state) kalvora::write_table(m.table, out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.bytes));
}

// Arguments: rows (samples), columns (features), threads.
void Shapes(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 4}) {
    b->Args({200, 20000, threads});
    b->Args({1000, 50000, threads});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

BENCHMARK(BM_ReadTsv)->Apply(Shapes);
BENCHMARK(BM_WriteTsv)->Apply(Shapes);

}  // namespace
