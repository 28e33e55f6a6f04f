/*
 * Tests get_durations_and_events, which turns a clinical table (one row per sample, with a status,
 * days to last contact and days to death) into one row per group holding comma-joined durations,
 * event flags and sample identifiers. The clinical helper builds tables with the default column
 * names, and texts_of reads a result column back as text. The cases fix which samples qualify, how
 * day cells of each type are read, how other column names and status values are passed in, and
 * which errors name a missing column or a bad cell.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "errors/errors.h"
#include "survival/survival.h"
#include "table/pytext.h"
#include "tables.h"

namespace kalvora::survival {
namespace {

using testing::table_of;
using testing::text;

// Taken as the status column whenever the status argument is std::nullopt, as every call below
// that uses clinical does.
const std::string status_col(default_status_col);
const std::string d1 = "Days between date collection and last contact";
const std::string d2 = "Days between date collection and death";
const Cell none{};

Table clinical(const std::vector<std::vector<Cell>>& rows) {
  return table_of({"Sample_ID", status_col, d1, d2, "Group"}, rows);
}

std::vector<std::string> texts_of(const Table& table, const std::string& column) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < table.n_rows(); ++r) out.push_back(table.column(column).text(r));
  return out;
}

using Texts = std::vector<std::string>;

TEST(GetDurationsAndEvents, KeepsQualifyingSamplesByGroupInFirstQualifyingOrder) {
  const Table data = clinical({
      {text("S1"), text("Living"), 0.0, none, text("B")},       // 0 days
      {text("S2"), text("Living"), 0.5, none, text("B")},       // truncated to 0 days
      {text("S3"), text("Living"), -3.0, none, text("A")},      // kept: -0.1000
      {text("S4"), text("Deceased"), 100.0, none, text("C")},   // no death day
      {text("S5"), text("Living"), none, 30.0, text("C")},      // never reads the death day
      {text("S6"), text("living"), 45.0, none, text("C")},      // case counts
      {text("S7"), text("Unknown"), 45.0, 45.0, text("C")},
      {text("S8"), none, 45.0, 45.0, text("C")},
      {text("S9"), text("Living"), 45.0, none, text("B")},
      {text("S10"), text("Deceased"), none, 100.0, text("B")},
      {text("S11"), text("Deceased"), 5.0, 60.9, text("A")},
  });
  // Living samples take d1 and deceased samples take d2; the day count is truncated to whole days
  // and divided by 30, so S11's 60.9 becomes 60 and then 2.0000. Zero days drop a sample, but a
  // negative count is kept.
  const Table result = get_durations_and_events(data, std::nullopt, "Group");
  EXPECT_EQ(result.columns, (Texts{"group", "duration", "event", "samples"}));
  // The result is renumbered from 0, with one row per group.
  EXPECT_EQ(result.index, (Texts{"0", "1"}));
  // A comes before B because S3 is the first sample that qualifies, even though the B rows above
  // it do not.
  EXPECT_EQ(texts_of(result, "group"), (Texts{"A", "B"}));
  EXPECT_EQ(texts_of(result, "duration"), (Texts{"-0.1000,2.0000", "1.5000,3.3333"}));
  EXPECT_EQ(texts_of(result, "event"), (Texts{"False,True", "False,True"}));
  EXPECT_EQ(texts_of(result, "samples"), (Texts{"S3,S11", "S9,S10"}));
}

TEST(GetDurationsAndEvents, ReadsDaysCellsAsWholeDays) {
  struct Case {
    const char* name;
    Cell days;
    const char* duration;  // empty: the sample is left out
  };
  // Int and bool cells count as whole days (true is 1 day, 0.0333) and floats are truncated toward
  // zero. Text is parsed as an integer that may have surrounding spaces, a sign, or underscores
  // between its digits: "1_000" is 1000 days, 33.3333.
  const std::vector<Case> cases{
      {"int", std::int64_t{45}, "1.5000"},
      {"float truncated", 100.9, "3.3333"},
      {"negative float truncated toward zero", -0.5, ""},
      {"text", text("45"), "1.5000"},
      {"text with spaces and sign", text(" -3 "), "-0.1000"},
      {"text with digit groups", text("1_000"), "33.3333"},
      {"bool", true, "0.0333"},
      {"missing", none, ""},
  };
  for (const auto& c : cases) {
    const Table data = table_of({"Sample_ID", status_col, d1, d2, "Group"},
                                {{text("S1"), text("Living"), c.days, none, text("A")}});
    const Table result = get_durations_and_events(data, std::nullopt, "Group");
    // An empty expected duration means the result has no row at all.
    EXPECT_EQ(texts_of(result, "duration"), c.duration[0] ? Texts{c.duration} : Texts{}) << c.name;
  }
  // For a deceased sample the death day is read; a decimal text, letters, an empty text and
  // infinity each throw, with a message that starts by naming the column and the row label.
  for (const Cell& bad : {text("45.0"), text("abc"), text(""), Cell(INFINITY)}) {
    const Table data = table_of({"Sample_ID", status_col, d1, d2, "Group"},
                                {{text("S1"), text("Deceased"), none, bad, text("A")}});
    try {
      get_durations_and_events(data, std::nullopt, "Group");
      ADD_FAILURE() << "no error for " << py_str(bad);
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()).find("column '" + d2 + "', row '0': "), 0u) << e.what();
    }
  }
}

TEST(GetDurationsAndEvents, NamedColumnsStatusValuesAndGroupTypes) {
  const Table data = table_of({"Status", "Follow", "Death", "ID", "Arm"},
                              {{std::int64_t{0}, 30.0, none, text("a"), std::int64_t{2}},
                               {std::int64_t{1}, none, 60.0, text("b"), std::int64_t{1}},
                               {std::int64_t{1}, none, 90.0, text("c"), std::int64_t{2}}});
  // After the group come the identifier column, the last-contact column, the death column, and
  // then the living and deceased status values: here 0 is living and 1 is deceased.
  const Table numeric = get_durations_and_events(data, "Status", "Arm", "ID", "Follow", "Death",
                                                 std::int64_t{0}, std::int64_t{1});
  EXPECT_EQ(numeric.column("group").type, ColumnType::Int);  // the group values keep their type
  // Groups come in order of first appearance, so 2 comes before 1 rather than being sorted.
  EXPECT_EQ(texts_of(numeric, "group"), (Texts{"2", "1"}));
  EXPECT_EQ(texts_of(numeric, "samples"), (Texts{"a,c", "b"}));
  EXPECT_EQ(texts_of(numeric, "event"), (Texts{"False,True", "True"}));
  // A status given as text never equals a number.
  const Table none_match = get_durations_and_events(data, "Status", "Arm", "ID", "Follow", "Death", text("0"),
                                                    text("1"));
  // No row matches, so the result is empty but still has all four columns.
  EXPECT_EQ(none_match.n_rows(), 0u);
  EXPECT_EQ(none_match.columns, (Texts{"group", "duration", "event", "samples"}));
}

TEST(GetDurationsAndEvents, IdentifiersFromTheIndexAndMissingGroupsTogether) {
  Table data = table_of({status_col, d1, d2, "Group"}, {{text("Living"), 30.0, none, text("A")},
                                                        {text("Living"), 60.0, none, none},
                                                        {text("Deceased"), none, 90.0, none}});
  // With no Sample_ID column, the identifiers are taken from the index, which is named Sample_ID.
  data.index = {"P-001", "P-002", "P-003"};
  data.index_name = "Sample_ID";
  const Table result = get_durations_and_events(data, std::nullopt, "Group");
  // Both rows with a missing group form one group of their own, whose group cell stays missing.
  EXPECT_EQ(texts_of(result, "samples"), (Texts{"P-001", "P-002,P-003"}));
  EXPECT_TRUE(result.column("group").missing(1));
  EXPECT_EQ(texts_of(result, "event"), (Texts{"False", "False,True"}));
}

TEST(GetDurationsAndEvents, MissingColumnsAreNamedWhenFirstNeeded) {
  const auto message = [](const Table& data, const std::optional<std::string>& status) {
    try {
      get_durations_and_events(data, status, "Group");
    } catch (const InputError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const Table no_group = table_of({"Sample_ID", status_col, d1, d2}, {{text("S1"), text("Unknown"), 1.0, 1.0}});
  // The default status column exists, so the missing group column is the one reported; a named
  // status column that is absent is reported before the group.
  EXPECT_EQ(message(no_group, std::nullopt), "group_col: the table has no column 'Group'");
  EXPECT_EQ(message(no_group, "State"), "status_col: the table has no column 'State'");
  // Without a status, a row reads nothing else; without rows, nothing is read.
  const Table no_status = table_of({status_col}, {{none}});
  EXPECT_EQ(get_durations_and_events(no_status, std::nullopt, "Group").n_rows(), 0u);
  // A table with no columns at all still yields the four result columns.
  EXPECT_EQ(get_durations_and_events(Table{}, std::nullopt, "Group").n_cols(), 4u);
}

}  // namespace
}  // namespace kalvora::survival
