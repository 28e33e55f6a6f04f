/*
 * Collects a phenotype column's texts into a std::set, which drops duplicates and sorts them, then
 * picks the pair from that sorted list.
 */
#include "servane/group_choice.h"

#include <algorithm>
#include <set>

namespace kalvora::servane {

std::optional<GroupChoice> choose_groups(const Table& info, const std::string& phenotype) {
  const auto col = info.find_column(phenotype);
  if (!col) return std::nullopt;
  const Column& column = info.data[*col];
  std::set<std::string> distinct;
  for (std::size_t row = 0; row < column.size(); ++row) distinct.insert(column.text(row));
  // Guarantees a second group exists, so groups[1] and the fallback search below always find one.
  if (distinct.size() < 2) return std::nullopt;

  GroupChoice choice{{distinct.begin(), distinct.end()}, {}, {}};
  const auto& groups = choice.groups;
  if (distinct.count("Tumor")) {
    choice.target = "Tumor";
    auto other = std::find_if(groups.begin(), groups.end(), [](const std::string& g) { return g != "Tumor" && g != "NA"; });
    // Every other group is "NA" here, e.g. {"NA","Tumor"} gives reference "NA".
    if (other == groups.end())
      other = std::find_if(groups.begin(), groups.end(), [](const std::string& g) { return g != "Tumor"; });
    choice.reference = *other;
  } else {
    choice.target = groups[0];
    choice.reference = groups[1];
  }
  return choice;
}

}  // namespace kalvora::servane
