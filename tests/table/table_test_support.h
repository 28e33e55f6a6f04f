#pragma once
// The shared fresh folder per test and file helpers, and a whole-table comparison.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"
#include "table/table.h"

namespace kalvora::table_testing {

using callbacks::testing::read_file;
using callbacks::testing::TempFolderTest;
using callbacks::testing::write_file;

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
