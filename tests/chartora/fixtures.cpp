#include "fixtures.h"

namespace kalvora::chartora::testing {

std::vector<std::string> numbered_labels(const std::string& prefix, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::string(prefix).append(std::to_string(i)));
  return out;
}

Table float_table(std::vector<std::string> index, const std::vector<std::string>& columns,
                  const std::vector<std::vector<double>>& values_by_column) {
  Table table;
  table.index = std::move(index);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    table.add_column(columns[c], Column::of_floats(values_by_column[c]));
  }
  return table;
}

}  // namespace kalvora::chartora::testing
