#pragma once
// The sample-distribution figure as it was built before its boxes were precomputed: one box
// trace holding every value of the matrix, which plotly.js summarises itself. Kept as the
// reference the precomputed figure is checked and measured against.

#include <string>

#include "chartora/chartora.h"

namespace kalvora::chartora::testing {

Json all_points_distribution(const Table& matrix, const std::string& title, int height);

}  // namespace kalvora::chartora::testing
