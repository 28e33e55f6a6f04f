#pragma once
// Column names from a header row as pandas makes them: an empty cell becomes "Unnamed: k"
// (k its position) and a repeated name gets ".1", ".2", ... avoiding names already present.

#include <string>
#include <vector>

namespace kalvora {

// A header cell renamed because its name was taken ("A" -> "A.1"). An empty cell named
// "Unnamed: k" is no rename, unless that name was taken too.
struct RenamedColumn {
  std::string original;
  std::string renamed;

  bool operator==(const RenamedColumn&) const = default;
};

struct ColumnNames {
  std::vector<std::string> names;
  std::vector<char> unnamed;  // the cell was empty
  std::vector<RenamedColumn> renamed;  // in header order
};

ColumnNames column_names(const std::vector<std::string>& header);

}  // namespace kalvora
