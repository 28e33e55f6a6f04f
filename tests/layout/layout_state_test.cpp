// The phenotype list read from the default sample-information file of the working folder, and
// the phenotype the dropdowns preselect from it.

#include <gtest/gtest.h>

#include <fstream>

#include "layout/layout.h"
#include "tree.h"

namespace kalvora::layout {
namespace {

namespace fs = std::filesystem;

// Gives each test its own empty folder and restores the working directory afterwards, because one
// test changes into the folder.
class LayoutStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the test, so tests never share files. remove_all clears anything
    // left from an earlier run that was stopped before TearDown.
    folder_ = fs::temp_directory_path() /
              ("kalvora-layout-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  // The working directory is restored before the folder is removed, so the process is not left in
  // a deleted directory.
  void TearDown() override {
    fs::current_path(saved_cwd_);
    fs::remove_all(folder_);
  }
  // Writes the file under the default information file name, which is the name the loader looks
  // for in the folder.
  void write_info(const std::string& text) { std::ofstream(folder_ / "clinical_information3.txt") << text; }

  fs::path folder_;
  // Captured when the fixture is constructed, before SetUp or any test changes the directory.
  fs::path saved_cwd_ = fs::current_path();
};

// Loading from a folder with no file yields no table, no phenotypes and an empty preferred
// phenotype, rather than an error.
TEST_F(LayoutStateTest, NoFileGivesNoPhenotypes) {
  const LayoutState state = load_layout_state(folder_);
  EXPECT_FALSE(state.info_df.has_value());
  EXPECT_TRUE(state.phenotypes.empty());
  EXPECT_EQ(preferred_phenotype(state), "");
}

TEST_F(LayoutStateTest, ReadsTheFileInTheWorkingFolder) {
  // A tab-separated file: a header row, then one row per sample, with the sample id first.
  write_info("SampleID\tStage(Categorical)\tPathological_Status\tPairs\n001\tI\tTumor\t1\n002\tII\tNormal\t1\n");
  fs::current_path(folder_);
  const LayoutState state = load_layout_state();
  ASSERT_TRUE(state.info_df.has_value());
  EXPECT_EQ(state.info_df->index, (std::vector<std::string>{"001", "002"}));
  // Every column but the sample ids, in file order.
  EXPECT_EQ(state.phenotypes, (std::vector<std::string>{"Stage(Categorical)", "Pathological_Status", "Pairs"}));
  // Pathological_Status is preferred even though it is not the first phenotype.
  EXPECT_EQ(preferred_phenotype(state), "Pathological_Status");
}

TEST_F(LayoutStateTest, UnreadableFileFailsLoudly) {
  // The data row has more fields than the header, and the load must throw rather than drop or pad
  // fields.
  write_info("SampleID\tStage\n001\tI\textra\tfields\n");
  EXPECT_ANY_THROW(load_layout_state(folder_));
}

// Both phenotype dropdowns offer the layout's phenotypes and start at the preferred one.
TEST(PhenotypeDropdowns, PreferTheDefaultPhenotypeThenTheFirst) {
  // One case: the phenotype list placed in the shared state, and the value both dropdowns must
  // start at.
  struct Case {
    std::vector<std::string> phenotypes;
    std::string value;
  };
  // The cases cover the preferred name present but not first, present and first, absent (the first
  // name wins, as with Age), and an empty list.
  const std::vector<Case> cases = {
      {{"Age", "Stage", "Pathological_Status"}, "Pathological_Status"},
      {{"Pathological_Status", "Age"}, "Pathological_Status"},
      {{"Age", "Stage"}, "Age"},
      {{}, ""},
  };
  // The shared state that build_layout reads. Its phenotypes are saved and restored so later tests
  // see the original list.
  LayoutState& state = layout_state();
  const auto saved = state.phenotypes;
  for (const auto& c : cases) {
    state.phenotypes = c.phenotypes;
    const Json page = build_layout("");
    for (const char* id : {"phenotype-dropdown", "decomposition-figure-phenotype-dropdown"}) {
      // Props must be exactly the id, the options made from the list, and the chosen value, with
      // nothing more.
      const Json expected = {{"id", id}, {"options", web::options_of(c.phenotypes)}, {"value", c.value}};
      EXPECT_EQ(testing::component_by_id(page, id)["props"], expected) << id;
    }
  }
  state.phenotypes = saved;
}

}  // namespace
}  // namespace kalvora::layout
