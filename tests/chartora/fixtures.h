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

}  // namespace kalvora::chartora::testing
