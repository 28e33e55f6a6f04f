// ward_leaves DIR FEATURES SAMPLES [WAY...]: Ward's linkage of generated module features (z-scored,
// bench/module_matrix.h) in each asked way of keeping the distances, for comparison with scipy
// by bench/scipy_ward.py DIR. Writes
//   DIR/scores.f64       the clustered matrix, features x samples, raw doubles (shape.txt: its
//                        two sizes)
//   DIR/WAY_z.f64        the linkage matrix, (FEATURES - 1) x 4 raw doubles as scipy's Z
//   DIR/WAY.txt          leaves_list on the first line, then fcluster(maxclust) for each of
//                        the cluster counts 2 3 5 10 20 50 100, one line each
// and prints each way's time. WAY: square (distances in double, both halves; up to 12,000
// features), stored (distances in double, one half), filtered (single precision, choices on
// centroid distances) or centroids (nothing stored; slow above a few thousand); default stored
// and filtered.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "../module_matrix.h"
#include "stats/linkage.h"
#include "stats/linkage_stores.h"

namespace {

using kalvora::stats::Linkage;

// The smallest budget that selects `way` (each way fits in less than the one before).
std::size_t budget_for(const std::string& way, std::size_t n, std::size_t cols) {
  if (way == "square") return kalvora::stats::square_bytes(n);
  if (way == "stored") return kalvora::stats::condensed_bytes(n);
  if (way == "filtered") return kalvora::stats::detail::FilteredWardDistances::bytes(n, cols);
  if (way == "centroids") return kalvora::stats::detail::Centroids::bytes(n, cols);
  throw std::invalid_argument("unknown way " + way + " (square, stored, filtered or centroids)");
}

void write_raw(const std::string& path, const std::vector<double>& values) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(double)));
}

template <class T>
void write_line(std::ostream& out, const std::vector<T>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) out << (i ? " " : "") << values[i];
  out << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: ward_leaves DIR FEATURES SAMPLES [square|stored|filtered|centroids ...]\n";
    return 2;
  }
  const std::string dir = argv[1];
  const std::size_t n = std::stoul(argv[2]), cols = std::stoul(argv[3]);
  std::vector<std::string> ways(argv + 4, argv + argc);
  if (ways.empty()) ways = {"stored", "filtered"};
  const std::vector<double> scores = kalvora::bench::module_scores(n, cols);
  write_raw(dir + "/scores.f64", scores);
  std::ofstream(dir + "/shape.txt") << n << " " << cols << "\n";
  for (const std::string& way : ways) {
    const auto start = std::chrono::steady_clock::now();
    const Linkage z = kalvora::stats::ward_linkage({scores, n, cols}, budget_for(way, n, cols));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%s: %zu x %zu in %.2f s\n", way.c_str(), n, cols, took.count());
    std::vector<double> raw;
    for (const auto& m : z)
      raw.insert(raw.end(), {static_cast<double>(m.left), static_cast<double>(m.right), m.height,
                             static_cast<double>(m.size)});
    write_raw(dir + "/" + way + "_z.f64", raw);
    std::ofstream out(dir + "/" + way + ".txt");
    write_line(out, kalvora::stats::leaves_list(z));
    for (const std::int64_t k : {2, 3, 5, 10, 20, 50, 100}) write_line(out, kalvora::stats::fcluster_maxclust(z, k));
  }
  return 0;
}
