#pragma once
// The reference values of data/reference.json (made by data/make_reference.py with numpy,
// scipy and scikit-learn) and the tables they describe.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/reference_data.h"
#include "table/table.h"

namespace kalvora::assoc::testing {

using nlohmann::json;

using test_reference::agrees;

inline const json& reference() { return test_reference::reference_json(); }

// null stands for NaN, "inf" and "-inf" for the infinities.
inline double number(const json& v) { return test_reference::reference_number(v); }

inline std::vector<double> numbers(const json& values) {
  std::vector<double> out;
  for (const json& v : values) out.push_back(number(v));
  return out;
}

// The numbers of an "FPR", "TPR" or "Thresholds" text.
inline std::vector<double> split_numbers(const std::string& text) {
  std::vector<double> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    out.push_back(std::stod(text.substr(start, comma - start)));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

inline ::testing::AssertionResult all_agree(const std::vector<double>& actual, const std::vector<double>& expected,
                                            double rel) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << actual.size() << " values vs reference " << expected.size();
  for (std::size_t i = 0; i < actual.size(); ++i) {
    auto one = agrees(actual[i], expected[i], rel);
    if (!one) return one << " at " << i;
  }
  return ::testing::AssertionSuccess();
}

// Samples S01.. by the named columns of `columns` (an object of lists), in `order`.
inline Table table_of(const std::vector<std::string>& samples, const json& columns,
                      const std::vector<std::string>& order) {
  Table table;
  table.index = samples;
  for (const std::string& name : order) table.add_column(name, Column::of_floats(numbers(columns.at(name))));
  return table;
}

}  // namespace kalvora::assoc::testing
