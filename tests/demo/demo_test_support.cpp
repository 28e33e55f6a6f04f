/*
 * These helpers are shared by the demo tests. The demo tables are built on first use and then
 * shared, and there is a splitter, a whole-file reader, a per-group mean of one feature, and a
 * temporary folder that lives as long as its object.
 */
#include "demo_test_support.h"

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace kalvora::demo::testing {

const DemoTables& tables() {
  // The function-local static is built on the first call only, and C++ makes that first
  // initialisation thread-safe.
  static const DemoTables made = make_demo_tables();
  return made;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // Each separator ends a part, so "a,,b" gives a, empty, b. A trailing separator leaves a final
  // empty part, which the enzyme test drops with pop_back.
  for (std::size_t end; (end = text.find(sep, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

double group_mean(const Table& matrix, const std::string& feature, const std::string& column,
                  const std::string& group) {
  const Table& info = tables().sample_information;
  const Column& groups = info.column(column);
  const Column& values = matrix.column(feature);
  double sum = 0;
  int count = 0;
  for (std::size_t row = 0; row < info.n_rows(); ++row) {
    // Samples with a missing group cell, or in another group, are skipped.
    if (groups.missing(row) || groups.text(row) != group) continue;
    // The sample is found in the matrix by name, so the matrix rows need not follow the
    // information table's order.
    const double value = values.number(*matrix.find_row(info.index[row]));
    if (std::isnan(value)) continue;
    sum += value;
    ++count;
  }
  // If no sample contributed, the result is NaN instead of dividing by zero.
  return count == 0 ? std::nan("") : sum / count;
}

TempFolder::TempFolder() {
  std::random_device entropy;
  // A number drawn from std::random_device forms part of the folder name under the system's
  // temporary folder.
  path = std::filesystem::temp_directory_path() / ("kalvora-demo-test-" + std::to_string(entropy()));
  std::filesystem::create_directories(path);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload of remove_all reports failure there rather than throwing, so the
  // destructor does not throw.
  std::filesystem::remove_all(path, ignored);
}

}  // namespace kalvora::demo::testing
