#pragma once
// Small tables written row by row, as a reader would hand them over.

#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::survival::testing {

inline Table table_of(const std::vector<std::string>& columns, const std::vector<std::vector<Cell>>& rows) {
  Table table;
  for (std::size_t r = 0; r < rows.size(); ++r) table.index.push_back(std::to_string(r));
  for (std::size_t c = 0; c < columns.size(); ++c) {
    std::vector<Cell> cells;
    for (const auto& row : rows) cells.push_back(row[c]);
    table.add_column(columns[c], Column::of_cells(cells));
  }
  return table;
}

inline Cell text(const char* value) { return Cell(std::string(value)); }

}  // namespace kalvora::survival::testing
