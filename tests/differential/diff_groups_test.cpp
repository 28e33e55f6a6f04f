#include <stdexcept>

#include <gtest/gtest.h>

#include "callbacks/differential/diff_groups.h"
#include "table/read_csv.h"

namespace kalvora::callbacks {
namespace {

using Samples = std::vector<std::string>;

TEST(GroupSamples, MatchesTheTextFormKeepsAvailableSamplesAndSorts) {
  const Table info = parse_csv(
      "ID,Status,Stage,Score\n"
      "s10,Tumor,1,1.0\n"
      "s02,Normal,2,2.5\n"
      "s01,Tumor,1,1.0\n"
      "s03,Tumor,1,\n"
      "s04,Normal,2,2.5\n");
  const Samples all{"s01", "s02", "s03", "s04", "s10"};
  struct Case {
    const char* phenotype;
    const char* group;
    Samples available, expected;
  };
  const std::vector<Case> cases{
      {"Status", "Tumor", all, {"s01", "s03", "s10"}},
      {"Status", "Tumor", {"s10", "s01"}, {"s01", "s10"}},  // s03 is not in the matrix
      {"Stage", "1", all, {"s01", "s03", "s10"}},            // an int column, matched as text
      {"Score", "2.5", all, {"s02", "s04"}},                 // float cells read "2.5", "1.0"
      {"Score", "1.0", all, {"s01", "s10"}},
      {"Score", "nan", all, {"s03"}},                        // missing cells: the group "nan"
      {"Status", "tumor", all, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(group_samples(info, c.phenotype, c.group, c.available), c.expected)
        << c.phenotype << "=" << c.group;
  EXPECT_THROW(group_samples(info, "Grade", "1", all), std::out_of_range);
}

TEST(PairSamples, PairsInOrderOfFirstAppearanceWithTargetFirst) {
  const Table info = parse_csv(
      "ID,Status,Pairs\n"
      "n1,N,p1\n"    // reference before its target
      "t2,T,p2\n"
      "t1,T,p1\n"
      "n2,N,p2\n"
      "t3,T,p3\n"    // p3 is shared by three rows: no pair
      "n3,N,p3\n"
      "x3,N,p3\n"
      "t4,T,p4\n"    // partner outside both groups
      "o4,Other,p4\n"
      "t5,T,\n"      // no pair value
      "n5,N,\n"
      "t6,T,p6\n"    // both in the target group
      "t7,T,p6\n"
      "n8,N,p8\n");  // partner absent
  const Samples target{"t1", "t2", "t3", "t4", "t5", "t6", "t7"};
  const Samples reference{"n1", "n2", "n3", "n5", "n8", "x3"};
  const SamplePairs pairs = pair_samples(info, target, reference);
  EXPECT_EQ(pairs.target, (Samples{"t1", "t2"}));
  EXPECT_EQ(pairs.reference, (Samples{"n1", "n2"}));
}

TEST(PairSamples, NeedsThePairsColumn) {
  const Table info = parse_csv("ID,Status\na,T\nb,N\n");
  EXPECT_THROW(pair_samples(info, {"a"}, {"b"}), std::runtime_error);
}

}  // namespace
}  // namespace kalvora::callbacks
