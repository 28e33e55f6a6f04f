#pragma once
// A fresh folder per test, small file helpers and a whole-table comparison.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "table/table.h"

namespace kalvora::table_testing {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() /
           ("kalvora_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Labels, names, types and every value alike (missing values alike whatever their NaN).
inline ::testing::AssertionResult same_table(const Table& a, const Table& b) {
  if (a.index_name != b.index_name) return ::testing::AssertionFailure() << "index names differ";
  if (a.index != b.index) return ::testing::AssertionFailure() << "row labels differ";
  if (a.columns != b.columns) return ::testing::AssertionFailure() << "column names differ";
  for (std::size_t c = 0; c < a.n_cols(); ++c) {
    const Column &x = a.data[c], &y = b.data[c];
    if (x.type != y.type) return ::testing::AssertionFailure() << "column " << a.columns[c] << " changed type";
    if (x.size() != y.size()) return ::testing::AssertionFailure() << "column " << a.columns[c] << " changed size";
    for (std::size_t r = 0; r < x.size(); ++r) {
      const bool alike = x.missing(r) ? y.missing(r) : x.cell(r) == y.cell(r);
      if (!alike)
        return ::testing::AssertionFailure() << "column " << a.columns[c] << " row " << a.index[r] << ": "
                                             << x.text(r) << " vs " << y.text(r);
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace kalvora::table_testing
