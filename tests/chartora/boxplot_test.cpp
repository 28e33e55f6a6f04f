#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "chartora/chartora.h"
#include "reference.h"

namespace kalvora::chartora {
namespace {

using namespace testing;
using ::testing::IsEmpty;

Table table_of(const Json& in) {
  return Table::from_matrix(strings(in["features"]), strings(in["samples"]), [&] {
    std::vector<double> row_major;
    for (const auto& row : double_rows(in["values"])) row_major.insert(row_major.end(), row.begin(), row.end());
    return row_major;
  }());
}

TEST(Boxplot, MatchesPlotlyExpressReference) {
  // Fixture: the feature is listed twice (its first row is drawn), one identifier of `a` is
  // repeated and one is absent, and a value is missing.
  const Json ref = load_reference("boxplot");
  const Json& in = ref["input"];
  const Json figure = boxplot(table_of(in), in["gene"], strings(in["a"]), strings(in["b"]),
                              in["name_a"], in["name_b"], in["title"], in["height"]);
  EXPECT_THAT(json_differences(without_template(figure), ref["figure"]), IsEmpty());
}

TEST(Boxplot, SampleInBothGroupsCountsTwiceAndGroupWithoutSamplesHasNoValues) {
  const Table df = Table::from_matrix({"G"}, {"S1", "S2"}, {4.0, 5.0});
  const Json both = boxplot(df, "G", {"S1", "S2"}, {"S2"}, "T", "R");
  EXPECT_EQ(both["data"][0]["x"], (Json{"T", "T", "R"}));
  EXPECT_EQ(both["data"][0]["y"], (Json{4.0, 5.0, 5.0}));
  const Json none = boxplot(df, "G", {"S1"}, {"X9"}, "T", "R");
  EXPECT_EQ(none["data"][0]["x"], (Json{"T"}));
  EXPECT_EQ(none["layout"]["height"], 500);
  EXPECT_EQ(none["layout"]["title"]["text"], "");
  const Json nobody = boxplot(df, "G", {"X1"}, {"X2"}, "T", "R");
  EXPECT_TRUE(nobody["data"].empty());
  EXPECT_EQ(nobody["layout"]["xaxis"]["title"]["text"], "Group");
}

// Notes stand under the title in lines a third of the page holds, shown literally, and the top
// margin grows with them so that none is clipped.
TEST(Boxplot, NotesStandUnderTheTitleInLinesItsCardHolds) {
  const Table df = Table::from_matrix({"G"}, {"S1", "S2"}, {4.0, 5.0});
  const Json noted = boxplot(df, "G", {"S1"}, {"S2"}, "T", "R", "G", 400,
                             {"Drawn from the data as it is now: the result was computed before 'A<B' changed."});
  EXPECT_EQ(noted["layout"]["title"]["text"],
            "G<br><span style=\"font-size:12px\">Drawn from the data as it is now: the result was</span>"
            "<br><span style=\"font-size:12px\">computed before 'A&lt;B' changed.</span>");
  const Json plain = boxplot(df, "G", {"S1"}, {"S2"}, "T", "R", "G", 400);
  EXPECT_GT(noted["layout"]["margin"]["t"], plain["layout"]["margin"]["t"]);
}

TEST(Boxplot, AbsentFeatureGivesPlaceholderOfTheHeight) {
  const Table df = Table::from_matrix({"G"}, {"S1"}, {1.0});
  const Json figure = boxplot(df, "nope", {"S1"}, {}, "T", "R", "t", 350);
  EXPECT_TRUE(figure["data"].empty());
  EXPECT_EQ(figure["layout"]["paper_bgcolor"], "LightSteelBlue");
  EXPECT_EQ(figure["layout"]["height"], 350);
}

}  // namespace
}  // namespace kalvora::chartora
