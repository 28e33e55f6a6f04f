#pragma once
// The scipy reference values of data/reference.json (made by data/make_reference.py).

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kalvora::stats::testing {

inline const nlohmann::json& reference() {
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(KALVORA_TEST_DATA) + "/reference.json");
    return nlohmann::json::parse(in);
  }();
  return data;
}

// null in the fixture stands for NaN.
inline std::vector<double> numbers(const nlohmann::json& values) {
  std::vector<double> out;
  for (const auto& v : values)
    out.push_back(v.is_null() ? std::numeric_limits<double>::quiet_NaN() : v.get<double>());
  return out;
}

inline ::testing::AssertionResult agrees(double actual, double expected, double rel = 1e-10) {
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  if (std::fabs(actual - expected) <= rel * std::max(std::fabs(actual), std::fabs(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " vs scipy " << expected;
}

}  // namespace kalvora::stats::testing
