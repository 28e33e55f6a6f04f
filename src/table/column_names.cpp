/*
 * Builds pandas-style column names from a header. Empty cells are first named by their position,
 * then repeated names get numeric suffixes that skip names already in the header, and each such
 * rename is recorded in header order.
 */
#include "table/column_names.h"

#include <algorithm>
#include <unordered_map>

namespace kalvora {

ColumnNames column_names(const std::vector<std::string>& header) {
  ColumnNames out;
  out.names = header;
  out.unnamed.assign(header.size(), 0);
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (!header[i].empty()) continue;
    out.names[i] = "Unnamed: " + std::to_string(i);
    out.unnamed[i] = 1;
  }
  // pandas' C parser: a candidate "X.n" that is already a name of the header moves on to n+1.
  auto& names = out.names;
  std::unordered_map<std::string, std::size_t> counts;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string col = names[i];
    const std::string old = col;
    std::size_t count = counts.count(col) ? counts[col] : 0;
    if (count > 0) {
      // Example: header A, A, A.1 gives A, A.2, A.1, because A.1 is already taken.
      while (count > 0) {
        counts[old] = count + 1;
        col = old + "." + std::to_string(count);
        if (std::find(names.begin(), names.end(), col) != names.end()) ++count;
        else count = counts.count(col) ? counts[col] : 0;
      }
      out.renamed.push_back({old, col});
      names[i] = col;
    }
    counts[col] = count + 1;
  }
  return out;
}

}  // namespace kalvora
