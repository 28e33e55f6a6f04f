// Linkage, leaf order and flat clusters against scipy 1.10 (data/make_linkage_reference.py).
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "errors/stop.h"
#include "stats/linkage.h"
#include "stats/linkage_stores.h"
#include "stats/zscore.h"
#include "support/reference_data.h"

namespace kalvora::stats {
namespace {

const nlohmann::json& cases() { return test_reference::reference_json("linkage_reference.json")["cases"]; }

struct Observations {
  std::vector<double> values;
  std::size_t rows = 0, cols = 0;
  RowMatrix view() const { return {values, rows, cols}; }
};

Observations observations(const nlohmann::json& c) {
  Observations x;
  for (const auto& row : c["rows"]) {
    std::vector<double> values = row.get<std::vector<double>>();
    x.cols = values.size();
    std::vector<double> scores(values.size());
    if (c["zscore"].get<bool>())
      zscore_into(values, scores);
    else
      scores = values;
    x.values.insert(x.values.end(), scores.begin(), scores.end());
    ++x.rows;
  }
  return x;
}

Linkage linkage_of(const nlohmann::json& c, std::size_t budget = default_linkage_memory) {
  const Observations x = observations(c);
  return c["method"] == "ward" ? ward_linkage(x.view(), budget) : average_correlation_linkage(x.view(), budget);
}

void expect_same_linkage(const Linkage& z, const nlohmann::json& expected, double rel) {
  ASSERT_EQ(z.size(), expected.size());
  for (std::size_t k = 0; k < z.size(); ++k) {
    SCOPED_TRACE("merge " + std::to_string(k));
    EXPECT_EQ(z[k].left, expected[k][0].get<double>());
    EXPECT_EQ(z[k].right, expected[k][1].get<double>());
    EXPECT_NEAR(z[k].height, expected[k][2].get<double>(), rel * std::max(1.0, std::fabs(z[k].height)));
    EXPECT_EQ(z[k].size, expected[k][3].get<double>());
  }
}

class LinkageVsScipy : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LinkageVsScipy, MergesLeavesAndFlatClustersMatch) {
  const auto& c = cases()[GetParam()];
  SCOPED_TRACE(c["name"].get<std::string>());
  const Linkage z = linkage_of(c);
  expect_same_linkage(z, c["z"], 1e-12);
  EXPECT_EQ(leaves_list(z), c["leaves"].get<std::vector<std::int64_t>>());
  for (const auto& [k, labels] : c["maxclust"].items())
    EXPECT_EQ(fcluster_maxclust(z, std::stoll(k)), labels.get<std::vector<std::int64_t>>()) << "maxclust " << k;
}

std::string case_name(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (char ch : cases()[info.param]["name"].get<std::string>()) name += std::isalnum(ch) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkageVsScipy, ::testing::Range<std::size_t>(0, cases().size()), case_name);

// Worked by hand: {0,1} and {2,3} join at distance 1 (the chain starts at 0, so {0,1} comes
// first), the pairs join at sqrt(2*2*2/4) * 4 = 4 sqrt(2), point 4 last at
// sqrt(2*4*1/5) * |(8, -0.5)|. Three clusters: the walk numbers {0,1}, {2,3} and then point
// 4, the left leaf of the root, because a lone leaf is numbered when its parent is left.
TEST(Linkage, FiveFeaturesByHand) {
  const std::vector<double> points = {0, 0, 0, 1, 4, 0, 4, 1, 10, 0};
  const Linkage z = ward_linkage({points, 5, 2});
  ASSERT_EQ(z.size(), 4u);
  EXPECT_EQ((std::vector<double>{z[0].height, z[1].height}), (std::vector<double>{1, 1}));
  EXPECT_EQ(z[0].left, 0);
  EXPECT_EQ(z[1].left, 2);
  EXPECT_DOUBLE_EQ(z[2].height, 4 * std::sqrt(2.0));
  EXPECT_EQ(z[2].left, 5);
  EXPECT_EQ(z[2].right, 6);
  EXPECT_DOUBLE_EQ(z[3].height, std::sqrt(1.6 * 64.25));
  EXPECT_EQ(leaves_list(z), (std::vector<std::int64_t>{4, 0, 1, 2, 3}));
  EXPECT_EQ(fcluster_maxclust(z, 3), (std::vector<std::int64_t>{1, 1, 2, 2, 3}));
}

// Every way of keeping the distances gives scipy's tree: stored in double (scipy's own
// arithmetic, both halves of the matrix or one) and, for Ward above the memory budget, stored in
// single precision with the choices taken on distances from centroids, or every distance from
// centroids.
TEST(Linkage, EveryLayoutMakesTheSameTree) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const std::size_t n = c["rows"].size(), cols = c["rows"][0].size();
    std::vector<std::size_t> budgets = {square_bytes(n), condensed_bytes(n)};
    if (c["method"] == "ward") {
      EXPECT_EQ(ward_distances(n, cols, square_bytes(n)), WardDistances::square);
      EXPECT_EQ(ward_distances(n, cols, condensed_bytes(n)), WardDistances::stored);
      const std::size_t filtered = detail::FilteredWardDistances::bytes(n, cols);
      const std::size_t centroids = detail::Centroids::bytes(n, cols);
      // Each budget below the last one selects the next way (tiny cases skip some).
      if (filtered < condensed_bytes(n)) budgets.push_back(filtered);
      if (centroids < budgets.back()) budgets.push_back(centroids);
    }
    for (const std::size_t budget : budgets) {
      SCOPED_TRACE("budget " + std::to_string(budget));
      const Linkage z = linkage_of(c, budget);
      expect_same_linkage(z, c["z"], 1e-9);
      EXPECT_EQ(leaves_list(z), c["leaves"].get<std::vector<std::int64_t>>());
    }
  }
}

// With two observations scipy's maxclust reads past its array (its answer is undefined): here
// they stay apart whenever two clusters are allowed.
TEST(Linkage, TwoObservationsSplitWhenTwoClustersAreAllowed) {
  const std::vector<double> two = {0, 1, 2, 3};
  const Linkage z = ward_linkage({two, 2, 2});
  EXPECT_EQ(leaves_list(z), (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(fcluster_maxclust(z, 1), (std::vector<std::int64_t>{1, 1}));
  EXPECT_EQ(fcluster_maxclust(z, 2), (std::vector<std::int64_t>{1, 2}));
}

TEST(Linkage, RefusesWhatScipyRefusesAndWhatDoesNotFit) {
  const std::vector<double> one = {1, 2};
  EXPECT_THROW(ward_linkage({one, 1, 2}), std::invalid_argument);
  const std::vector<double> infinite = {1, 2, INFINITY, 0};
  EXPECT_THROW(ward_linkage({infinite, 2, 2}), std::invalid_argument);
  const std::vector<double> constant_row = {1, 1, 1, 1, 2, 3};
  EXPECT_THROW(average_correlation_linkage({constant_row, 2, 3}), std::invalid_argument);
  const std::vector<double> four(4 * 3, 1.0);
  try {
    ward_linkage({four, 4, 3}, 16);
    FAIL() << "no error above the limit";
  } catch (const std::length_error& e) {
    EXPECT_NE(std::string(e.what()).find("memory limit"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(ward_fits(20000, 200));
  EXPECT_FALSE(ward_fits(4'000'000, 200));
  const Linkage z = ward_linkage({four, 4, 3});
  EXPECT_THROW(fcluster_maxclust(z, 0), std::invalid_argument);
}

// A stop request ends the linkage in each way of keeping the distances, from the distances'
// blocks or the chain's merges (a fresh process each: the request is never taken back).
TEST(Linkage, StopsOnRequest) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const nlohmann::json& c = cases()[4];  // 400 z-scored features
  const Observations x = observations(c);
  const std::size_t n = x.rows, cols = x.cols;
  for (const std::size_t budget : {square_bytes(n), condensed_bytes(n), detail::FilteredWardDistances::bytes(n, cols),
                                   detail::Centroids::bytes(n, cols)}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    EXPECT_EXIT(
        {
          request_stop();
          try {
            ward_linkage(x.view(), budget);
          } catch (const Stopped&) {
            std::exit(3);
          }
          std::exit(0);
        },
        ::testing::ExitedWithCode(3), "");
  }
}

TEST(ZScore, ConstantRowsGiveNaNAndOthersMatchTheDefinition) {
  std::vector<double> out(3);
  EXPECT_FALSE(zscore_into(std::vector<double>{2, 2, 2}, out));
  EXPECT_TRUE(std::isnan(out[0]));
  EXPECT_FALSE(zscore_into(std::vector<double>{1, NAN, 2}, out));
  EXPECT_TRUE(zscore_into(std::vector<double>{1, 2, 3}, out));
  const double sd = std::sqrt(2.0 / 3.0);
  EXPECT_DOUBLE_EQ(out[0], -1 / sd);
  EXPECT_DOUBLE_EQ(out[2], 1 / sd);
}

}  // namespace
}  // namespace kalvora::stats
