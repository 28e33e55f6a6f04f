/*
 * Tests cal_kmf_pvals, which runs a log-rank test on each pair of groups in a survival table and
 * formats the results one line per pair, and kmf_plot, which draws one Kaplan–Meier curve per row
 * and puts that text in the corner. Each row holds a group name, then its durations and event
 * flags as comma-joined texts. The tests fix the order of the pairs, what happens with repeated or
 * missing groups and with colliding keys, how event texts are read, and the exact error messages
 * for malformed rows.
 */
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "errors/errors.h"
#include "freireich.h"
#include "survival/survival.h"
#include "tables.h"

namespace kalvora::survival {
namespace {

using testing::freireich;
using testing::table_of;
using testing::text;

Table groups(const std::vector<std::vector<Cell>>& rows) { return table_of({"group", "duration", "event"}, rows); }

// p_values holds ordered (key, value) entries; keys() keeps that order so the tests can check it.
std::vector<std::string> keys(const PValueMap& map) {
  std::vector<std::string> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

using Texts = std::vector<std::string>;

// Three groups whose pairs all have distinct p-values.
const std::vector<Cell> a{text("A"), text("1,2,3,4,5"), text("True,True,True,True,False")};
const std::vector<Cell> b{text("B"), text("2,4,6,8,10"), text("True,False,True,True,False")};
const std::vector<Cell> c{text("C"), text("6,7,8,9,12"), text("True,True,False,True,True")};

TEST(CalKmfPvals, FreireichLogRank) {
  const KmfPvals result = cal_kmf_pvals(freireich());
  ASSERT_EQ(keys(result.p_values), Texts{"A,B"});
  // The string form keeps three significant digits in e-notation, so 4.1688e-05 becomes 4.17e-05.
  EXPECT_NEAR(result.p_values[0].second, 4.1688e-05, 1e-9);
  EXPECT_EQ(result.p_values_str, "A,B:4.17e-05");
}

TEST(CalKmfPvals, PairsInOrderOneLineEach) {
  const KmfPvals three = cal_kmf_pvals(groups({a, b, c}));
  // Pairs follow row order, the first group with each later one and then the second with the rest:
  // for A, B, C that gives A,B then A,C then B,C.
  EXPECT_EQ(keys(three.p_values), (Texts{"A,B", "A,C", "B,C"}));
  static const std::regex lines(R"(A,B:\d\.\d\de-\d\d\nA,C:\d\.\d\de-\d\d\nB,C:\d\.\d\de-\d\d)");
  EXPECT_TRUE(std::regex_match(three.p_values_str, lines)) << three.p_values_str;

  // One group, no rows, or a row with a missing group next to a single named group all leave fewer
  // than two groups, so there is no pair and the text is empty.
  for (const Table& table : {groups({a}), groups({}), groups({{Cell{}, text("1"), text("True")}, a})}) {
    const KmfPvals none = cal_kmf_pvals(table);
    EXPECT_TRUE(none.p_values.empty());
    EXPECT_EQ(none.p_values_str, "");
  }
}

TEST(CalKmfPvals, LaterRowOfAGroupReplacesItsDataAndKeepsItsPlace) {
  const std::vector<Cell> a_again{text("A"), text("3,9,11"), text("True,True,True")};
  // The second A row replaces A's data, but A keeps its first position, so the result equals a
  // table of a_again and b and differs from one that uses the first A.
  const KmfPvals repeated = cal_kmf_pvals(groups({a, b, a_again}));
  const KmfPvals latest = cal_kmf_pvals(groups({a_again, b}));
  EXPECT_EQ(keys(repeated.p_values), Texts{"A,B"});
  EXPECT_EQ(repeated.p_values_str, latest.p_values_str);
  EXPECT_NE(repeated.p_values_str, cal_kmf_pvals(groups({a, b})).p_values_str);
}

TEST(CalKmfPvals, RepeatedKeyTextKeepsThePlaceAndTakesTheLaterPValue) {
  // ("a,b", "c") and ("a", "b,c") both read "a,b,c".
  const KmfPvals result = cal_kmf_pvals(groups({{text("a,b"), a[1], a[2]},
                                                {text("c"), b[1], b[2]},
                                                {text("a"), c[1], c[2]},
                                                {text("b,c"), text("1,5,9"), text("True,True,False")}}));
  // Keys join the two names with a comma, so the four groups give six pairs but only five keys:
  // a,b–c and a–b,c both read a,b,c, and the later pair's value lands in the first slot.
  EXPECT_EQ(keys(result.p_values), (Texts{"a,b,c", "a,b,a", "a,b,b,c", "c,a", "c,b,c"}));
  const KmfPvals last_pair = cal_kmf_pvals(groups({{text("a"), c[1], c[2]},
                                                   {text("b,c"), text("1,5,9"), text("True,True,False")}}));
  EXPECT_EQ(result.p_values[0].second, last_pair.p_values[0].second);
  EXPECT_EQ(std::count(result.p_values_str.begin(), result.p_values_str.end(), '\n'), 4);
}

TEST(CalKmfPvals, EventsAreTrueOnlyWhenWrittenTrue) {
  // Only the exact text True is an event; "true" and " True" (with its leading space) read as
  // censored, so this B gives the same result as a fully censored B.
  const KmfPvals written = cal_kmf_pvals(groups({a, {text("B"), text("2,4,6"), text("true, True,False")}}));
  const KmfPvals censored = cal_kmf_pvals(groups({a, {text("B"), text("2,4,6"), text("False,False,False")}}));
  EXPECT_EQ(written.p_values_str, censored.p_values_str);
  // With no death in either group the test has nothing to compare.
  const KmfPvals no_events = cal_kmf_pvals(groups({{text("X"), text("1,2"), text("False,False")},
                                                   {text("Y"), text("3"), text("False")}}));
  // A pair with no deaths is still reported, with a p-value of one.
  EXPECT_EQ(no_events.p_values_str, "X,Y:1.00e+00");
}

TEST(CalKmfPvals, MalformedGroupsAreNamed) {
  struct Case {
    std::vector<Cell> row;
    const char* message;
  };
  // Each message names the table and the group; a missing duration cell reads as the text nan and
  // so fails the finite check, while an empty piece between commas fails as not a number.
  const std::vector<Case> cases{
      {{text("B"), text("1,2,3"), text("True,False")}, "survival table, group 'B': 3 durations but 2 events"},
      {{text("B"), text("1,inf"), text("True,False")}, "survival table, group 'B': duration 'inf' is not a finite number"},
      {{text("B"), text("1,nan"), text("True,False")}, "survival table, group 'B': duration 'nan' is not a finite number"},
      {{text("B"), text("1,,2"), text("True,False,True")}, "survival table, group 'B': duration '' is not a number"},
      {{text("B"), Cell{}, text("True")}, "survival table, group 'B': duration 'nan' is not a finite number"},
  };
  for (const auto& c : cases) {
    try {
      // The bad row follows the valid group a, so the error must come from B's own row.
      cal_kmf_pvals(groups({a, c.row}));
      ADD_FAILURE() << "no error: " << c.message;
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  const Table no_event = table_of({"group", "duration"}, {{text("A"), text("1")}});
  // Without an event column, a row that has a group fails; a row whose group is missing is skipped
  // before its events are needed, so nothing throws.
  EXPECT_THROW(cal_kmf_pvals(no_event), DataError);
  const Table no_event_nor_group = table_of({"group", "duration"}, {{Cell{}, text("1")}});
  EXPECT_NO_THROW(cal_kmf_pvals(no_event_nor_group));
}

TEST(KmfPlot, OneCurvePerRowWithItsPointsAndTheCornerText) {
  const KmfPlot plot = kmf_plot(freireich());
  // The axes returned are the figure's single plotting area, not a separate object.
  ASSERT_EQ(plot.ax.get(), &plot.fig->area);
  EXPECT_EQ(plot.p_values_str, "A,B:4.17e-05");
  EXPECT_EQ(plot.ax->corner_text, plot.p_values_str);
  EXPECT_EQ(plot.ax->xlabel, "timeline");
  ASSERT_EQ(plot.ax->curves.size(), 2u);
  const Curve& placebo = plot.ax->curves[1];
  EXPECT_EQ(placebo.label, "B");
  // Times start at 0 and list each distinct relapse time once; at week 1 two of the 21 relapse,
  // giving 19/21, and since every placebo relapse is observed the curve ends at 0.
  EXPECT_EQ(placebo.time, (std::vector<double>{0, 1, 2, 3, 4, 5, 8, 11, 12, 15, 17, 22, 23}));
  ASSERT_EQ(placebo.survival.size(), 13u);
  EXPECT_EQ(placebo.survival[0], 1.0);
  EXPECT_DOUBLE_EQ(placebo.survival[1], 19.0 / 21);
  EXPECT_DOUBLE_EQ(placebo.survival[6], 8.0 / 21);  // four relapses at 8 weeks: 12 at risk, 8 left
  EXPECT_EQ(placebo.survival.back(), 0.0);
  // Without ci_show, neither band vector is filled.
  EXPECT_TRUE(placebo.lower.empty());
  EXPECT_TRUE(placebo.upper.empty());
}

TEST(KmfPlot, BandsAndLabelOnlyWhenAsked) {
  const KmfPlot banded = kmf_plot(freireich(), {.ci_show = true, .xlabel = "weeks"});
  EXPECT_EQ(banded.ax->xlabel, "weeks");
  for (const Curve& curve : banded.ax->curves) {
    ASSERT_EQ(curve.lower.size(), curve.time.size());
    // Bands have one value per time point; from index 1 on, each bound must lie strictly on its
    // side of the estimate wherever survival is above zero.
    for (std::size_t i = 1; i < curve.time.size(); ++i) {
      if (curve.survival[i] == 0) continue;  // no bound there
      EXPECT_LT(curve.lower[i], curve.survival[i]);
      EXPECT_GT(curve.upper[i], curve.survival[i]);
    }
  }
  // An empty xlabel falls back to "timeline", the same as giving none.
  EXPECT_EQ(kmf_plot(freireich(), {.xlabel = ""}).ax->xlabel, "timeline");
}

TEST(KmfPlot, RepeatedGroupsDrawnEachTimeMissingGroupsNever) {
  const std::vector<Cell> a_again{text("A"), text("3,9,11"), text("True,True,True")};
  // A row with a missing group is neither drawn nor tested, and the repeated A is drawn twice,
  // while the p-values use only the later A, as cal_kmf_pvals does.
  const KmfPlot plot = kmf_plot(groups({a, {Cell{}, text("1"), text("True")}, b, a_again}));
  std::vector<std::string> labels;
  for (const Curve& curve : plot.ax->curves) labels.push_back(curve.label);
  EXPECT_EQ(labels, (Texts{"A", "B", "A"}));
  EXPECT_EQ(plot.p_values_str, cal_kmf_pvals(groups({a_again, b})).p_values_str);

  // With no rows there are no curves and the corner text is empty.
  const KmfPlot empty = kmf_plot(groups({}));
  EXPECT_TRUE(empty.ax->curves.empty());
  EXPECT_EQ(empty.ax->corner_text, "");
}

}  // namespace
}  // namespace kalvora::survival
