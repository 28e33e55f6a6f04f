// The enzyme table: a differential table narrowed to the workbook's genes, with their stages.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include "callbacks/genz/genz_table.h"
#include "errors/errors.h"
#include "support/temp_folder.h"
#include "web/process/resources.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A reference-data folder whose workbook lists ALG1 twice (the later stage wins) and ALG3
// without a stage.
class GenzTable : public testing::TempFolderTest {
 protected:
  // Saves the current database folder so TearDown can restore it. The diff table lists ALG1 twice
  // and TP53, which the workbook lacks, so row order and duplicates can be checked.
  void SetUp() override {
    TempFolderTest::SetUp();
    previous_ = web::database_dir();
    fs::create_directories(path("database"));
    write_workbook(path("database"), {{"ALG1", "Precursor"}, {"ALG2", "Trimming"}, {"ALG1", "Capping"}, {"ALG3", ""}});
    web::set_database_dir(path("database"));
    testing::write_file(path("protein_diff.txt"),
                        "Feature\tLog2FC(median)\t-Log10(FDR)\tSignificance\n"
                        "ALG1\t1.5\t3.0\tS-U\nTP53\t0.1\t0.2\t\nALG3\t-2.0\t4.0\tS-D\nALG1\t0.5\t1.0\t\nALG2\t0.2\t0.3\t\n");
  }
  void TearDown() override {
    web::set_database_dir(previous_);
    TempFolderTest::TearDown();
  }

  // The first sheet is left empty, so the stages must be found by the sheet's name. An empty stage
  // string writes no cell at all, leaving the value missing. ASSERT_EQ here only ends this
  // function on failure.
  static void write_workbook(const std::string& folder, const std::vector<std::pair<const char*, const char*>>& rows) {
    const std::string file = folder + "/" + enzyme_workbook_name;
    lxw_workbook* wb = workbook_new(file.c_str());
    workbook_add_worksheet(wb, "first");  // the stages are on "steps", not the first sheet
    lxw_worksheet* ws = workbook_add_worksheet(wb, "steps");
    worksheet_write_string(ws, 0, 0, "GENE", nullptr);
    worksheet_write_string(ws, 0, 1, "STAGE", nullptr);
    worksheet_write_string(ws, 0, 2, "NOTE", nullptr);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), 0, rows[r].first, nullptr);
      if (*rows[r].second) worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), 1, rows[r].second, nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  }

  // A missing stage shows as nullopt.
  static std::vector<std::optional<std::string>> stages(const Table& t) { return t.column("Stage").texts; }

  fs::path previous_;
};

// Only workbook genes stay, in table order and with duplicates kept. Both ALG1 rows take Capping,
// the later workbook row, and ALG3 has no stage.
TEST_F(GenzTable, EnzymeRowsInTableOrderWithTheirLastStage) {
  const Table t = get_genz_from_diff(path("protein_diff.txt"));
  EXPECT_EQ(t.index, (Names{"ALG1", "ALG3", "ALG1", "ALG2"}));
  EXPECT_EQ(t.columns, (Names{"Log2FC(median)", "-Log10(FDR)", "Significance", "Stage"}));
  EXPECT_EQ(stages(t), (std::vector<std::optional<std::string>>{"Capping", std::nullopt, "Capping", "Trimming"}));
  // Row 1 is ALG3, the second enzyme row in table order.
  EXPECT_EQ(t.column("Log2FC(median)").floats[1], -2.0);
}

// A glycoform name that begins with an enzyme gene is not a match. The result has no rows but
// still ends with the Stage column.
TEST_F(GenzTable, NoEnzymeGivesAnEmptyTableWithStage) {
  testing::write_file(path("glyco_diff.txt"), "Feature\tLog2FC(median)\tFDR\nALG1_N2H5F0S0G0\t1.0\t0.5\n");
  const Table t = get_genz_from_diff(path("glyco_diff.txt"));
  EXPECT_EQ(t.n_rows(), 0u);
  EXPECT_EQ(t.columns, (Names{"Log2FC(median)", "FDR", "Stage"}));
}

// Workbooks in the working folder and in its database subfolder list only TP53. An unchanged
// result shows that only the configured database folder is read.
TEST_F(GenzTable, TheWorkingFolderPlaysNoPart) {
  fs::create_directories(path("elsewhere/database"));
  write_workbook(path("elsewhere/database"), {{"TP53", "Precursor"}});
  write_workbook(path("elsewhere"), {{"TP53", "Precursor"}});
  const fs::path before = fs::current_path();
  fs::current_path(path("elsewhere"));
  const Table t = get_genz_from_diff(path("protein_diff.txt"));
  fs::current_path(before);
  EXPECT_EQ(t.index, (Names{"ALG1", "ALG3", "ALG1", "ALG2"}));
}

// An unknown suffix is rejected by name. After the workbook is removed, even a readable .txt table
// is a data error.
TEST_F(GenzTable, UnknownSuffixOrMissingWorkbookIsADataError) {
  testing::write_file(path("protein_diff.dat"), "Feature\tX\nALG1\t1\n");
  try {
    get_genz_from_diff(path("protein_diff.dat"));
    FAIL() << "no error";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("protein_diff.dat: not a table the reader knows"), std::string::npos) << e.what();
  }
  fs::remove(path("database") + "/" + enzyme_workbook_name);
  EXPECT_THROW(get_genz_from_diff(path("protein_diff.txt")), DataError);
}

}  // namespace
}  // namespace kalvora::callbacks
