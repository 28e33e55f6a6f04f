#pragma once
// The text of a present cell, read in place when its column holds text: the annotation loops
// visit every row of a reference table and need no copy of each cell.

#include <string>
#include <string_view>

#include "table/table.h"

namespace kalvora::callbacks {

// Python's str() of the cell at `row`, which must not be missing; `scratch` holds the text of a
// cell that is not text, and the view lives as long as it and the column.
inline std::string_view cell_text(const Column& column, std::size_t row, std::string& scratch) {
  if (column.type == ColumnType::Text) return *column.texts[row];
  scratch = column.text(row);
  return scratch;
}

}  // namespace kalvora::callbacks
