// Repeated labels: the first one met twice, and the header cells the reader renamed.
#include "table/duplicate_labels.h"

#include <gtest/gtest.h>

#include "table/read_csv.h"
#include "table/table_cache.h"
#include "table_test_support.h"

namespace kalvora {
namespace {

// Each case gives labels and the label expected back, which is the one whose second occurrence
// comes first. In {"a","b","b","a"} the second "b" is at position 2 and the second "a" at position
// 3, so the answer is "b".
TEST(FirstDuplicate, IsTheFirstLabelMetASecondTime) {
  struct Case {
    std::vector<std::string> labels;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"a", "b", "c"}, std::nullopt},
      {{"a", "b", "b", "a"}, "b"},
      {{"a", "b", "c", "a", "b"}, "a"},
      {{"001", "1", "1.0", "001"}, "001"},  // labels compare as text
      {{"", "x", ""}, ""},
  };
  // PrintToString puts the whole label list in the failure message, so a failing case can be
  // identified.
  for (const Case& c : cases) EXPECT_EQ(first_duplicate(c.labels), c.want) << ::testing::PrintToString(c.labels);
}

TEST(RenamedColumns, ReaderReportsEveryRename) {
  struct Case {
    std::string text;
    bool index_col;
    std::vector<RenamedColumn> want;
  };
  const Case cases[] = {
      {"id,A,B,A,A\nx,1,2,3,4\n", true, {{"A", "A.1"}, {"A", "A.2"}}},
      {"id,a,a,a.1\nx,1,2,3\n", true, {{"a", "a.2"}}},  // "a.1" is taken by a later cell
      {"A,A,B\nx,1,2\n", true, {{"A", "A.1"}}},          // the index name counts
      {"A,A,B\nx,1,2\n", false, {{"A", "A.1"}}},
      {"id,A,,B\nx,1,2,3\n", true, {}},                   // "Unnamed: 2" is no rename
      {"id,A,B\nx,1,2\n", true, {}},
  };
  for (const Case& c : cases) {
    // The vector starts with a stale entry, so each case checks that parse_csv replaces the
    // contents instead of appending. The cases that expect {} show that it was cleared.
    std::vector<RenamedColumn> renamed{{"stale", "stale.1"}};
    parse_csv(c.text, {',', c.index_col}, &renamed);
    EXPECT_EQ(renamed, c.want) << c.text;
  }
}

class RenamedColumnsFile : public table_testing::TempFolderTest {};

TEST_F(RenamedColumnsFile, ReportedByTheFileReaderAndByTheCacheOnEveryRequest) {
  const std::string file = path("m.txt");
  table_testing::write_file(file, "Sample\tP1\tP2\tP1\ns1\t1\t2\t3\n");
  const std::vector<RenamedColumn> want{{"P1", "P1.1"}};
  std::vector<RenamedColumn> renamed;
  // The index column is "Sample", so the second "P1" becomes "P1.1". It keeps its place after "P2"
  // in t.columns.
  const Table t = read_csv(file, {'\t', true}, &renamed);
  EXPECT_EQ(renamed, want);
  EXPECT_EQ(t.columns, (std::vector<std::string>{"P1", "P2", "P1.1"}));
  TableCache cache;
  // The renames must be reported on both requests. reads() == 1 shows that the second request is
  // served without reading the file again.
  for (int request = 0; request < 2; ++request) {
    renamed.clear();
    cache.csv(file, {'\t', true}, &renamed);
    EXPECT_EQ(renamed, want) << "request " << request;
  }
  EXPECT_EQ(cache.reads(), 1u);
}

}  // namespace
}  // namespace kalvora
