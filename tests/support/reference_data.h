#pragma once
// Reference values made once by a stored script with the reference tools (numpy, scipy,
// scikit-learn, R), kept as JSON in the test program's data folder, read and compared the same
// way by every test program.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kalvora::test_reference {

// The file `name` of the data folder, parsed once per program.
template <class Json = nlohmann::json>
const Json& reference_json(const std::string& name = "reference.json") {
  static std::map<std::string, Json> parsed;
  auto it = parsed.find(name);
  if (it == parsed.end()) {
    std::ifstream in(std::string(KALVORA_TEST_DATA) + "/" + name);
    it = parsed.emplace(name, Json::parse(in)).first;
  }
  return it->second;
}

// A stored number: null stands for NaN, "-inf" for minus infinity, any other text for infinity.
template <class Json>
double reference_number(const Json& value) {
  if (value.is_null()) return std::numeric_limits<double>::quiet_NaN();
  if (value.is_string()) return value == "-inf" ? -INFINITY : INFINITY;
  return value.template get<double>();
}

// Equal, both NaN, or within `rel` of each other relative to the larger magnitude.
inline ::testing::AssertionResult agrees(double actual, double expected, double rel = 1e-10) {
  if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
  if (actual == expected) return ::testing::AssertionSuccess();
  if (std::fabs(actual - expected) <= rel * std::max(std::fabs(actual), std::fabs(expected)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual << " vs reference " << expected;
}

}  // namespace kalvora::test_reference
