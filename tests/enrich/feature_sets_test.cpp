// The feature-set keys of a source and the names behind one key, read from a feature-sets
// table in the format the association section writes; the genes of glycoform names.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "callbacks/enrich_run.h"
#include "callbacks/feature_sets.h"
#include "errors/errors.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;

// Each test gets its own tab-separated table in a temporary folder, removed again in TearDown,
// whose rows mix two sources and two modules.
class FeatureSets : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root);
    // Protein has five rows here and Glycoform two. Protein's U cell begins with ";", so its first
    // piece is empty, and its S-D cell is empty.
    std::ofstream(root / "feature_sets.txt") << "Module\tSource\tLabel\tFeatures\n"
                                                "Differential\tProtein\tS-U\tP1;P2\n"
                                                "Differential\tGlycoform\tU\tABC_12_x;ABC_40_y;DEF_7_z\n"
                                                "Differential\tProtein\tU\t;P3;P1\n"
                                                "Differential\tProtein\tS-D\t\n"
                                                "Differential\tProtein\tD\tP9\n"
                                                "Decomposition\tProtein\tTOP100\tP4\n"
                                                "Differential\tGlycoform\tS-U\tABC_12_x\n";
  }
  void TearDown() override { fs::remove_all(root); }

  // Fixes the project, the current table path and the last argument, so the cases vary only the
  // source and the key.
  std::vector<std::string> features(const std::string& source, const std::optional<std::string>& key) const {
    return get_features_from_sets(project, table, source, key, "enrich-feature-set-dropdown");
  }

  // Putting the process id in the folder name keeps test processes that run at once from writing
  // into one folder.
  const fs::path root = fs::temp_directory_path() / ("kalvora-feature-sets-" + std::to_string(::getpid()));
  const Project project{"OutDir=" + root.string()};
  std::optional<std::string> table = (root / "feature_sets.txt").string();
};

// A key joins a row's Module and Label with "@". Each option shows its key as both label and
// value, and the first key becomes the chosen value.
TEST_F(FeatureSets, KeysOfOneSourceInRowOrder) {
  const OptionList protein = get_feature_sets(project, table, "Protein");
  std::vector<std::string> keys;
  for (const auto& option : protein.options) {
    EXPECT_EQ(option["label"], option["value"]);
    keys.push_back(option["value"]);
  }
  // Only the five Protein rows give keys, in file order. The Decomposition row comes last because
  // it is last among them, not because of its module.
  EXPECT_EQ(keys, (std::vector<std::string>{"Differential@S-U", "Differential@U", "Differential@S-D",
                                            "Differential@D", "Decomposition@TOP100"}));
  EXPECT_EQ(protein.value, "Differential@S-U");
  // A source with no rows and a missing table path give the same result: no options and a null
  // value.
  for (const auto& [path, source] : std::vector<std::pair<std::optional<std::string>, std::string>>{
           {table, "mRNA"}, {std::nullopt, "Protein"}}) {
    const OptionList none = get_feature_sets(project, path, source);
    EXPECT_TRUE(none.options.empty()) << source;
    EXPECT_TRUE(none.value.is_null()) << source;
  }
}

// The key is split at "@" into module and label, and the Features cell of the matching row is
// split at ";". For example, ";P3;P1" gives "", "P3" and "P1".
TEST_F(FeatureSets, NamesBehindAKeyOfTheSource) {
  struct Case {
    std::string source;
    std::optional<std::string> key;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases{
      {"Protein", "Differential@U", {"", "P3", "P1"}},  // empty pieces stay
      {"Glycoform", "Differential@U", {"ABC_12_x", "ABC_40_y", "DEF_7_z"}},  // never another source's row
      {"Protein", "Decomposition@TOP100", {"P4"}},
      {"Protein", "Differential@S-D", {}},  // an empty cell
      {"Protein", "FeatureClustering@Cluster:(1)", {}},
      {"mRNA", "Differential@U", {}},
      {"Protein", "Differential", {}},
      {"Protein", std::nullopt, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(features(c.source, c.key), c.names) << c.source << " " << c.key.value_or("-");
  // Without a table path, even a key that would match gives no names.
  EXPECT_TRUE(get_features_from_sets(project, std::nullopt, "Protein", "Differential@U", "x").empty());
  // A key with a second "@" is refused as an input error, while a key without "@" or an unknown
  // module only gives an empty list.
  EXPECT_THROW(features("Protein", "Differential@U@x"), InputError);
}

// A header without the Features column is a data error whose message names both the file and the
// missing column.
TEST_F(FeatureSets, TableWithoutItsColumnsIsADataErrorNamingIt) {
  std::ofstream(root / "other.txt") << "Module\tSource\tLabel\n"
                                       "Differential\tProtein\tU\n";
  table = (root / "other.txt").string();
  try {
    get_feature_sets(project, table, "Protein");
    ADD_FAILURE() << "no error";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("other.txt has no column \"Features\""), std::string::npos) << e.what();
  }
}

TEST(ExtractUniqueGenes, DistinctPrefixesInByteOrder) {
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
      {{"B_1", "A_2", "B_3", "C"}, {"A", "B", "C"}},
      {{"b_1", "C_2"}, {"C", "b"}},
      {{}, {}},
  };
  for (const auto& [names, genes] : cases) EXPECT_EQ(extract_unique_genes(names), genes);
}

TEST(EnrichQuery, GlycoformsBecomeTheirGenesOtherSourcesStayAsNamed) {
  const std::vector<std::string> columns{"ABC_12_x", "ABC_40_y", "DEF_7_z", "GHI_1", "JKL"};
  const EnrichQuery glyco = enrich_query("Glycoform", {"ABC_12_x", "ABC_40_y", "DEF_7_z"}, columns);
  EXPECT_EQ(glyco.genes, (std::vector<std::string>{"ABC", "DEF"}));
  EXPECT_EQ(glyco.background, 4);
  const EnrichQuery protein = enrich_query("Protein", {"P2", "", "P1", "P2"}, columns);
  EXPECT_EQ(protein.genes, (std::vector<std::string>{"P2", "P1"}));
  EXPECT_EQ(protein.background, 5);
}

}  // namespace
}  // namespace kalvora::callbacks
