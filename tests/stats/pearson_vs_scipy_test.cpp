// Pearson's coefficient over the complete pairs, against scipy 1.10's pearsonr
// (data/make_pearson_reference.py), under both rules for a sample without spread.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stats/pearson.h"
#include "support/reference_data.h"

namespace kalvora::stats {
namespace {

std::vector<double> numbers(const nlohmann::json& values) {
  std::vector<double> out;
  for (const auto& v : values) out.push_back(test_reference::reference_number(v));
  return out;
}

TEST(PearsonVsScipy, CompletePairsAsPearsonrAndConstantSidesByRule) {
  const auto& cases = test_reference::reference_json("pearson_reference.json")["cases"];
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::vector<double> x = numbers(c["x"]), y = numbers(c["y"]);
    const double r = pearson(x, y);
    if (c["r"].is_null()) {
      EXPECT_TRUE(std::isnan(r)) << r;
      EXPECT_EQ(pearson(x, y, WhenConstant::zero), 0.0);
    } else {
      EXPECT_NEAR(r, c["r"].get<double>(), 1e-12);
      EXPECT_LE(std::abs(r), 1.0);
      EXPECT_EQ(pearson(x, y, WhenConstant::zero), r);
    }
  }
}

// Where scipy raises (fewer than 2 complete pairs, lengths that differ) the coefficient is
// missing whatever the rule for constant sides.
TEST(Pearson, MissingWithoutTwoCompletePairs) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> x, y;
  };
  for (const Case& c : {Case{{1, nan, 3}, {nan, 2, 5}}, Case{{}, {}}, Case{{1, 2, 3}, {1, 2}}}) {
    EXPECT_TRUE(std::isnan(pearson(c.x, c.y)));
    EXPECT_TRUE(std::isnan(pearson(c.x, c.y, WhenConstant::zero)));
  }
}

}  // namespace
}  // namespace kalvora::stats
