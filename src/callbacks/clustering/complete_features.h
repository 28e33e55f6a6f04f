#pragma once
// The features of a samples-by-features matrix that the clustering analyses can use whole.

#include <cstddef>
#include <vector>

#include "table/table.h"

namespace kalvora::callbacks {

// Positions of the numeric columns with a value in every row (every sample of the matrix,
// whether an analysis chose it or not).
std::vector<std::size_t> complete_features(const Table& matrix);

}  // namespace kalvora::callbacks
