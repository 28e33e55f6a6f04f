#pragma once
// The rows of a survival table decoded for the estimators, checked before any of them runs.

#include <cstddef>
#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::survival {

struct SurvivalRow {
  std::string label;  // the group's text form
  std::vector<double> durations;
  std::vector<char> observed;  // nonzero: death observed
};

// Every row whose group is present, in table order. Throws DataError naming a missing
// "group", "duration" or "event" column, or naming the group whose durations are not all
// finite numbers or whose duration and event lists differ in length.
std::vector<SurvivalRow> survival_rows(const Table& data);

// One entry per group, in the order of its first row: the position in `rows` of its last row,
// whose data the group takes.
std::vector<std::size_t> latest_per_group(const std::vector<SurvivalRow>& rows);

}  // namespace kalvora::survival
