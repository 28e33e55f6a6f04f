#pragma once
// The scipy reference values of data/reference.json (made by data/make_reference.py).

#include <vector>

#include <nlohmann/json.hpp>

#include "support/reference_data.h"

namespace kalvora::stats::testing {

using test_reference::agrees;

inline const nlohmann::json& reference() { return test_reference::reference_json(); }

// null in the fixture stands for NaN.
inline std::vector<double> numbers(const nlohmann::json& values) {
  std::vector<double> out;
  for (const auto& v : values) out.push_back(test_reference::reference_number(v));
  return out;
}

}  // namespace kalvora::stats::testing
