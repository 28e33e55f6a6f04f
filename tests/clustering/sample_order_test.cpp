#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/clustering/sample_order.h"
#include "table/read_csv.h"

namespace kalvora::callbacks {
namespace {

std::vector<std::string> texts(const std::vector<PhenotypeGroup>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.push_back(g.text + ":" + std::to_string(g.samples.size()));
  return out;
}

// The phenotype column as a file holds it, and the groups it gives (text and size), in
// ascending text order. Missing cells and "NA" belong to no group.
TEST(PhenotypeGroups, TextsAsTheTableHoldsThem) {
  struct Case {
    const char* name;
    const char* column;  // the cells of samples S1.. in order, one per line
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"texts with an empty cell", "T\nN\nN\n\n", {"N:2", "T:1"}},
      {"whole numbers", "1\n2\n2\n", {"1:1", "2:2"}},
      {"whole numbers with an empty cell", "1\n2\n2\n\n", {"1.0:1", "2.0:2"}},
      {"fractions", "1.5\n2\n", {"1.5:1", "2.0:1"}},
      {"NA text", "NA\nT\nT\n", {"T:2"}},
      {"nothing present", "\n\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = "ID\tPhenotype\tOther\n";
    int row = 0;
    std::string cell;
    for (const char* p = c.column; *p; ++p) {
      if (*p != '\n') {
        cell += *p;
        continue;
      }
      text += fmt::format("S{}\t{}\tx\n", ++row, cell);
      cell.clear();
    }
    const Table info = parse_csv(text, CsvOptions{'\t', true});
    EXPECT_EQ(texts(phenotype_groups(info, "Phenotype")), c.expected);
  }
}

TEST(SortInGroup, HighestMedianFirstAndMissingLast) {
  // Median Spearman coefficients: a 0.286, b 0.486, c 0.686 (scipy.stats.spearmanr).
  const std::vector<std::vector<double>> rows = {{5, 1, 4, 2, 3, 6}, {1, 2, 3, 4, 6, 5}, {2, 1, 3, 4, 5, 6}};
  const auto ranked = sort_in_group({"a", "b", "c"}, rows);
  ASSERT_EQ(ranked.size(), 3u);
  EXPECT_EQ((std::vector<std::string>{ranked[0].sample, ranked[1].sample, ranked[2].sample}),
            (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_NEAR(ranked[0].median_corr, 0.6857142857142857, 1e-12);
  EXPECT_NEAR(ranked[2].median_corr, 0.28571428571428575, 1e-12);

  // One member with a missing value makes every median of the group missing: id order stays.
  auto with_missing = rows;
  with_missing[2][4] = NAN;
  const auto kept = sort_in_group({"a", "b", "c"}, with_missing);
  EXPECT_EQ((std::vector<std::string>{kept[0].sample, kept[1].sample, kept[2].sample}),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(std::isnan(kept[0].median_corr));

  const auto alone = sort_in_group({"x"}, {{1, 2, 3}});
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_TRUE(std::isnan(alone[0].median_corr));
}

}  // namespace
}  // namespace kalvora::callbacks
