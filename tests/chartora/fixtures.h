#pragma once
// Small tables the figure tests share.

#include <optional>
#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::chartora::testing {

// "F0", "F1", ... as row labels.
std::vector<std::string> numbered_labels(const std::string& prefix, std::size_t n);

// A table of float columns given column by column.
Table float_table(std::vector<std::string> index, const std::vector<std::string>& columns,
                  const std::vector<std::vector<double>>& values_by_column);

// A generated log2-scale expression matrix, samples in rows ("S0", ...) and features in
// columns ("F0", ...): normal feature levels and noise, plus about 2% of values pushed far
// out (outliers on both sides) and 3% missing. The same seed gives the same matrix.
Table expression_with_outliers(std::size_t samples, std::size_t features, unsigned seed);

}  // namespace kalvora::chartora::testing
