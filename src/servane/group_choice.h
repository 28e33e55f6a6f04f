#pragma once
// The groups a phenotype offers for a two-group comparison, and the pair chosen first.

#include <optional>
#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::servane {

struct GroupChoice {
  std::vector<std::string> groups;  // every group as text, in byte order
  std::string target;
  std::string reference;
};

// The distinct values of `phenotype` as the page shows them (missing cells form "nan"). A
// "Tumor" group is the target, compared with the first group that is neither it nor "NA"
// (else "NA"); without one, the first two groups. Nothing when the phenotype is not a column
// or has fewer than two groups.
std::optional<GroupChoice> choose_groups(const Table& info, const std::string& phenotype);

}  // namespace kalvora::servane
