/*
 * Checks choose_groups on a one-column table built from the given cells. The groups come back as
 * distinct texts sorted bytewise, with missing cells as "nan", integers as their digits and floats
 * as Python prints them. The target is "Tumor" when present, otherwise the first group, and the
 * reference is the first other group that is not "NA", or "NA" when nothing else remains.
 */
#include "servane/group_choice.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace kalvora::servane {
namespace {

// Rows are named S0, S1, and so on, one per cell, and column "P" holds the cells.
Table one_column(const std::vector<Cell>& cells) {
  Table t;
  for (std::size_t i = 0; i < cells.size(); ++i) t.index.push_back(fmt::format("S{}", i));
  t.add_column("P", Column::of_cells(cells));
  return t;
}

TEST(ChooseGroups, TumorFirstThenAnyGroupButNA) {
  const Cell none;
  struct Case {
    const char* name;
    std::vector<Cell> cells;
    std::vector<std::string> groups;
    std::string target, reference;
  };
  const std::vector<Case> cases{
      {"tumor and A", {"Tumor", "A", "Tumor"}, {"A", "Tumor"}, "Tumor", "A"},
      {"tumor, A and B", {"B", "Tumor", "A"}, {"A", "B", "Tumor"}, "Tumor", "A"},
      {"tumor and NA only", {"Tumor", "NA"}, {"NA", "Tumor"}, "Tumor", "NA"},
      {"tumor, NA and A", {"NA", "Tumor", "A"}, {"A", "NA", "Tumor"}, "Tumor", "A"},
      {"tumor and missing", {"Tumor", none, none}, {"Tumor", "nan"}, "Tumor", "nan"},
      {"A, B and missing", {"B", none, "A"}, {"A", "B", "nan"}, "A", "B"},
      {"no tumor, a after NA", {"a", "NA"}, {"NA", "a"}, "NA", "a"},
      {"numbers sort as text", {std::int64_t{2}, std::int64_t{10}, std::int64_t{1}}, {"1", "10", "2"}, "1", "10"},
      {"floats print as Python does", {1.0, 2.5}, {"1.0", "2.5"}, "1.0", "2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto choice = choose_groups(one_column(c.cells), "P");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->groups, c.groups);
    EXPECT_EQ(choice->target, c.target);
    EXPECT_EQ(choice->reference, c.reference);
  }
}

// Two equal cells make one group, and "Q" names no column, so both give nothing.
TEST(ChooseGroups, NothingForOneGroupOrAnUnknownColumn) {
  EXPECT_FALSE(choose_groups(one_column({"A", "A"}), "P"));
  EXPECT_FALSE(choose_groups(one_column({"A", "B"}), "Q"));
}

}  // namespace
}  // namespace kalvora::servane
