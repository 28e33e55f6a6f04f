/*
 * Picks the matrix columns that are numeric and have a value in every row, scanning each column
 * only until its first missing cell.
 */
#include "callbacks/clustering/complete_features.h"

namespace kalvora::callbacks {

std::vector<std::size_t> complete_features(const Table& matrix) {
  std::vector<std::size_t> kept;
  for (std::size_t c = 0; c < matrix.n_cols(); ++c) {
    const Column& column = matrix.data[c];
    bool complete = column.numeric();
    for (std::size_t r = 0; complete && r < matrix.n_rows(); ++r) complete = !column.missing(r);
    if (complete) kept.push_back(c);
  }
  return kept;
}

}  // namespace kalvora::callbacks
