#pragma once
// The reference values of data/reference.json, made by data/make_reference.py.

#include <nlohmann/json.hpp>

#include "support/reference_data.h"

namespace kalvora::enrich::testing {

// Kept in file order: the tests walk the terms as the script wrote them.
inline const nlohmann::ordered_json& reference() { return test_reference::reference_json<nlohmann::ordered_json>(); }

// null stands for NaN and "inf" for infinity.
using test_reference::reference_number;

inline ::testing::AssertionResult agrees(double actual, double expected, double rel = 1e-12) {
  return test_reference::agrees(actual, expected, rel);
}

}  // namespace kalvora::enrich::testing
