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

TEST(Boxplot, AbsentFeatureGivesPlaceholderOfTheHeight) {
  const Table df = Table::from_matrix({"G"}, {"S1"}, {1.0});
  const Json figure = boxplot(df, "nope", {"S1"}, {}, "T", "R", "t", 350);
  EXPECT_TRUE(figure["data"].empty());
  EXPECT_EQ(figure["layout"]["paper_bgcolor"], "LightSteelBlue");
  EXPECT_EQ(figure["layout"]["height"], 350);
}

}  // namespace
}  // namespace kalvora::chartora
