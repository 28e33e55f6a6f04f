// Spearman's coefficient with missing values left out, against scipy 1.10
// (data/make_spearman_reference.py).
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "stats/spearman.h"

namespace kalvora::stats {
namespace {

std::vector<double> numbers(const nlohmann::json& values) {
  std::vector<double> out;
  for (const auto& v : values) out.push_back(v.is_null() ? std::numeric_limits<double>::quiet_NaN() : v.get<double>());
  return out;
}

TEST(SpearmanVsScipy, OmitsMissingPairsAsSpearmanrDoes) {
  std::ifstream in(std::string(KALVORA_TEST_DATA) + "/spearman_reference.json");
  const auto cases = nlohmann::json::parse(in)["cases"];
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const double r = spearman_omit(numbers(c["x"]), numbers(c["y"]));
    if (c["r"].is_null())
      EXPECT_TRUE(std::isnan(r)) << r;
    else
      EXPECT_NEAR(r, c["r"].get<double>(), 1e-12);
  }
  // Where scipy raises (fewer than 2 complete pairs) the coefficient is missing.
  EXPECT_TRUE(std::isnan(spearman_omit(std::vector<double>{1, NAN, NAN}, std::vector<double>{3, 4, 1})));
}

}  // namespace
}  // namespace kalvora::stats
