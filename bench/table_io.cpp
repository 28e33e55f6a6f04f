// Reading and writing float matrices as TSV: samples x features of log2-ratio-like values, on 1,
// 4 and 8 threads; the same matrix with quoted labels, as R's write.csv writes it; the limits
// the reader and writer work against (numbers parsed or formatted with nothing stored or
// written); and the table cache, a hit against a cold read.
#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_reduce.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "table/read_csv.h"
#include "table/table_cache.h"
#include "table/table_text.h"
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

const Matrix& matrix(const benchmark::State& state) {
  static std::map<std::pair<int, int>, Matrix> cache;
  const int rows = static_cast<int>(state.range(0)), cols = static_cast<int>(state.range(1));
  auto [it, fresh] = cache.try_emplace({rows, cols});
  if (fresh) {
    it->second.table = generated_matrix(rows, cols);
    it->second.path = (bench_folder() / ("m_" + std::to_string(rows) + "x" + std::to_string(cols) + ".txt")).string();
    kalvora::write_table(it->second.table, it->second.path);
    it->second.bytes = fs::file_size(it->second.path);
  }
  return it->second;
}

tbb::global_control threads_of(const benchmark::State& state) {
  return tbb::global_control(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(state.range(2)));
}

// The table is freed outside the timing: its owner pays for that, not the reader.
void BM_ReadTsv(benchmark::State& state) {
  const auto threads = threads_of(state);
  const Matrix& m = matrix(state);
  for (auto _ : state) {
    Table t = kalvora::read_csv(m.path, {'\t', true});
    benchmark::DoNotOptimize(t.data.data());
    state.PauseTiming();
    t = Table();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.bytes));
}

// The matrix as R's write.csv writes it: comma-separated, the header cells and the row labels
// quoted. With `line_break`, the second sample's label holds a line break inside its quotes,
// so that the records cannot be told apart by their lines alone.
std::string quoted_copy(const Matrix& m, bool line_break) {
  const std::string tsv = kalvora::table_text(m.table);
  std::string out;
  out.reserve(tsv.size() + tsv.size() / 8);
  bool header = true;
  std::size_t row = 0;
  for (std::size_t from = 0; from < tsv.size();) {
    const std::size_t end = tsv.find('\n', from);
    const std::string_view line(tsv.data() + from, end - from);
    std::size_t field = 0;
    for (std::size_t p = 0; p <= line.size(); ++field) {
      const std::size_t stop = std::min(line.find('\t', p), line.size());
      const std::string_view cell = line.substr(p, stop - p);
      if (field) out += ',';
      if (header || field == 0) {
        ((out += '"') += cell) += (!header && row == 1 && line_break) ? "\nsecond line\"" : "\"";
      } else {
        out += cell;
      }
      p = stop + 1;
    }
    out += '\n';
    row += !header;
    header = false;
    from = end + 1;
  }
  return out;
}

// Arguments: rows, columns, threads, and 1 for a label holding a line break.
void BM_ReadQuotedCsv(benchmark::State& state) {
  const auto threads = threads_of(state);
  const Matrix& m = matrix(state);
  const bool line_break = state.range(3) != 0;
  const std::string path = (bench_folder() / (line_break ? "quoted_break.csv" : "quoted.csv")).string();
  static std::map<std::string, std::size_t> written;
  const std::string key = path + std::to_string(state.range(0)) + "x" + std::to_string(state.range(1));
  if (!written.contains(key)) {
    std::ofstream(path, std::ios::binary) << quoted_copy(m, line_break);
    written[key] = fs::file_size(path);
  }
  for (auto _ : state) {
    Table t = kalvora::read_csv(path, {',', true});
    benchmark::DoNotOptimize(t.data.data());
    state.PauseTiming();
    t = Table();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written[key]));
}

// Every field of the file's text parsed as a number and summed, nothing stored: what a
// reader could reach at best with the cores it has.
void BM_ParseLimit(benchmark::State& state) {
  const auto threads = threads_of(state);
  const Matrix& m = matrix(state);
  const std::string text = kalvora::table_text(m.table);
  for (auto _ : state) {
    const double sum = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, text.size(), 1 << 20), 0.0,
        [&](const tbb::blocked_range<std::size_t>& r, double acc) {
          const char* p = text.data() + r.begin();
          const char* const end = text.data() + r.end();
          while (p < end) {
            double v = 0;
            const auto [stop, ec] = fast_float::from_chars(p, end, v);
            if (ec == std::errc() && v == v) acc += v;
            p = ec == std::errc() ? stop : p;
            while (p < end && *p != '\t' && *p != '\n') ++p;
            ++p;
          }
          return acc;
        },
        std::plus<double>());
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.bytes));
}

void BM_WriteTsv(benchmark::State& state) {
  const auto threads = threads_of(state);
  const Matrix& m = matrix(state);
  const std::string out = (bench_folder() / "written.txt").string();
  for (auto _ : state) kalvora::write_table(m.table, out);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.bytes));
}

// The whole text formatted, block by block as the writer does, and nothing kept or written:
// the writer's formatting limit.
void BM_FormatLimit(benchmark::State& state) {
  const auto threads = threads_of(state);
  const Matrix& m = matrix(state);
  for (auto _ : state) {
    std::size_t bytes = 0;
    kalvora::format_table(m.table, true, '\t', [&](std::span<const std::string_view> pieces) {
      for (std::string_view piece : pieces) bytes += piece.size();
    });
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * m.bytes));
}

void BM_CacheHit(benchmark::State& state) {
  const Matrix& m = matrix(state);
  kalvora::TableCache cache;
  cache.csv(m.path, {'\t', true});
  for (auto _ : state) benchmark::DoNotOptimize(cache.csv(m.path, {'\t', true}).get());
  if (cache.reads() != 1) state.SkipWithError("the cache read the file again");
}

// A request to an empty cache: the file is parsed (on all cores) and kept.
void BM_CacheColdRead(benchmark::State& state) {
  const Matrix& m = matrix(state);
  kalvora::TableCache cache;
  for (auto _ : state) {
    state.PauseTiming();
    cache.clear();
    state.ResumeTiming();
    benchmark::DoNotOptimize(cache.csv(m.path, {'\t', true}).get());
  }
}

// Arguments: rows (samples), columns (features), threads.
void Shapes(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 4, 8}) {
    b->Args({200, 20000, threads});
    b->Args({1000, 50000, threads});
  }
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

void CacheShapes(benchmark::internal::Benchmark* b) {
  b->Args({200, 20000})->Args({1000, 50000})->UseRealTime();
}

void QuotedShapes(benchmark::internal::Benchmark* b) {
  for (int line_break : {0, 1})
    for (int threads : {1, 4, 8}) b->Args({200, 20000, threads, line_break});
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
}

BENCHMARK(BM_ReadTsv)->Apply(Shapes);
BENCHMARK(BM_ReadQuotedCsv)->Apply(QuotedShapes);
BENCHMARK(BM_ParseLimit)->Apply(Shapes);
BENCHMARK(BM_WriteTsv)->Apply(Shapes);
BENCHMARK(BM_FormatLimit)->Apply(Shapes);
BENCHMARK(BM_CacheHit)->Apply(CacheShapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheColdRead)->Apply(CacheShapes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
