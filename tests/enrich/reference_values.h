#pragma once
// The reference values of data/reference.json, made by data/make_reference.py.

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kalvora::enrich::testing {

inline const nlohmann::ordered_json& reference() {
  static const nlohmann::ordered_json data = [] {
    std::ifstream in(std::string(KALVORA_TEST_DATA) + "/reference.json");
    return nlohmann::ordered_json::parse(in);
  }();
  return data;
}

// null stands for NaN and "inf" for infinity.
inline double reference_number(const nlohmann::ordered_json& value) {
  if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
  if (value.is_string()) return std::numeric_limits<double>::infinity();
  return value.get<double>();
}

inline ::testing::AssertionResult agrees(double actual, double expected, double rel = 1e-12) {
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  if (actual == expected) return ::testing::AssertionSuccess();
  if (std::fabs(actual - expected) <= rel * std::max(std::fabs(actual), std::fabs(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " vs scipy " << expected;
}

}  // namespace kalvora::enrich::testing
