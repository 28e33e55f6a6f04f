// The genes of glycoform names.
#include <gtest/gtest.h>

#include "callbacks/enrich/enrich_run.h"

namespace kalvora::callbacks {
namespace {

// A name's gene is the text before its first underscore, or the whole name without one. Results
// are sorted by byte value, so uppercase "C" sorts before lowercase "b". No names give no genes.
TEST(ExtractUniqueGenes, DistinctPrefixesInByteOrder) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
      {{"B_1", "A_2", "B_3", "C"}, {"A", "B", "C"}},
      {{"b_1", "C_2"}, {"C", "b"}},
      {{}, {}},
  };
  for (const auto& [names, genes] : cases) EXPECT_EQ(extract_unique_genes(names), genes);
}

// For glycoforms, both the query and the universe are reduced to distinct gene prefixes. For other
// sources, empty names and repeats are dropped in first-seen order (P2 before P1), and the
// universe is the column list unchanged.
TEST(EnrichQuery, GlycoformsBecomeTheirGenesOtherSourcesStayAsNamed) {
  const std::vector<std::string> columns{"ABC_12_x", "ABC_40_y", "DEF_7_z", "GHI_1", "JKL"};
  const EnrichQuery glyco = enrich_query("Glycoform", {"ABC_12_x", "ABC_40_y", "DEF_7_z"}, columns);
  EXPECT_EQ(glyco.genes, (std::vector<std::string>{"ABC", "DEF"}));
  EXPECT_EQ(glyco.universe, (std::vector<std::string>{"ABC", "DEF", "GHI", "JKL"}));
  const EnrichQuery protein = enrich_query("Protein", {"P2", "", "P1", "P2"}, columns);
  EXPECT_EQ(protein.genes, (std::vector<std::string>{"P2", "P1"}));
  EXPECT_EQ(protein.universe, columns);
}

}  // namespace
}  // namespace kalvora::callbacks
