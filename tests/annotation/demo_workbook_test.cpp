// The demo's own glycosite workbook, read the way the annotation section reads it: most demo
// glycoforms find their glycosite, some are left out so empty links show too.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "callbacks/annotation/annotation.h"
#include "callbacks/project/reference_data.h"
#include "demo/demo_project.h"
#include "demo/glycosite_workbook.h"

namespace kalvora::callbacks::testing {
namespace {

namespace fs = std::filesystem;

class DemoWorkbook : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named after suite and test, so each test writes to its own.
    folder = fs::path(::testing::TempDir()) / (std::string("kalvora_") + test->test_suite_name() + "_" + test->name());
    // Cleared first, so files left by an earlier run that stopped midway cannot change the
    // outcome.
    fs::remove_all(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  fs::path folder;
};

TEST_F(DemoWorkbook, DemoGlycoformsAreLinkedWhereTheWorkbookListsThem) {
  demo::write_demo_project(folder.string());
  // The glycosite workbook is read from the demo project's database folder, as the annotation
  // section reads it.
  const ReferenceData reference((folder / demo::database_folder).string());
  const auto glycosites = reference.glycosites();
  // Each column of the demo glycoform table names one glycoform feature.
  const std::vector<std::string>& features = demo::make_demo_tables().glycoform.columns;
  const AnnotationTable table = glycoform_annotation(features, *glycosites, "https://g.example");
  ASSERT_EQ(table.records.size(), features.size());

  // Pairs are (gene, peptide). listed comes from the workbook; linked and unlinked come from the
  // records.
  std::set<std::pair<std::string, std::string>> listed, linked, unlinked;
  for (std::size_t row = 0; row < glycosites->n_rows(); ++row)
    listed.emplace(glycosites->column("Gene names").text(row),
                   glycosites->column("Glycosite-containing peptides").text(row));
  for (const Json& record : table.records) {
    const std::pair<std::string, std::string> peptide{record["Gene"], record["Sequence"]};
    (record["Brennic"] == "" ? unlinked : linked).insert(peptide);
    // A record links exactly when its pair is listed in the workbook.
    EXPECT_EQ(record["Brennic"] != "", listed.contains(peptide)) << peptide.first << " " << peptide.second;
  }
  // The check above makes every linked pair a listed one, so equal sizes mean every listed pair is
  // linked by some glycoform.
  EXPECT_EQ(linked.size(), listed.size());
  // The share of distinct pairs left without a link. Between 10% and 30% keeps both cases in the
  // demo.
  const double left_out = static_cast<double>(unlinked.size()) / static_cast<double>(linked.size() + unlinked.size());
  EXPECT_GT(left_out, 0.1);
  EXPECT_LT(left_out, 0.3);
}

TEST_F(DemoWorkbook, DemoDatabaseHoldsTheGivenReferenceFilesAndItsOwnWorkbook) {
  const fs::path given = KALVORA_DATABASE_DIR;
  demo::write_demo_project(folder.string(), given.string());
  const fs::path own = folder / demo::database_folder;
  for (const auto& entry : fs::directory_iterator(given)) {
    // The demo writes its own workbook, so the given one is not compared.
    if (entry.path().filename() == demo::glycosite_workbook_file) continue;
    EXPECT_TRUE(fs::is_regular_file(own / entry.path().filename())) << entry.path().filename();
    // Equal sizes show each reference file was copied whole.
    EXPECT_EQ(fs::file_size(own / entry.path().filename()), entry.file_size()) << entry.path().filename();
  }
  EXPECT_TRUE(fs::is_regular_file(own / demo::glycosite_workbook_file));
  EXPECT_FALSE(fs::exists(own / (std::string(demo::glycosite_workbook_file) + ".tmp")));
  // The proteins table read from the copied folder holds over a thousand rows.
  EXPECT_GT(ReferenceData(own.string()).proteins()->n_rows(), 1000u);
}

}  // namespace
}  // namespace kalvora::callbacks::testing
