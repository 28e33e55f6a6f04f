#pragma once
// Column names from a header row as pandas makes them: an empty cell becomes "Unnamed: k"
// (k its position) and a repeated name gets ".1", ".2", ... avoiding names already present.

#include <string>
#include <vector>

namespace kalvora {

struct ColumnNames {
  std::vector<std::string> names;
  std::vector<char> unnamed;  // the cell was empty
};

ColumnNames column_names(const std::vector<std::string>& header);

}  // namespace kalvora
