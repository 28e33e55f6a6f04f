/*
 * Gives each test a fresh folder tree under the test temp directory, named after the suite and the
 * test. SetUp clears the tree and writes a sample-information file and two small source files into
 * it, and TearDown removes it again. `paths` holds the tab-separated settings from which project()
 * builds the Project; preprocess writes a matrix where that project looks for the source's
 * preprocessed data. write_proteins and write_workbook put reference data into the database
 * folder, the workbook through libxlsxwriter.
 */
#include "annotation_files.h"

#include <fstream>

#include <xlsxwriter.h>

namespace kalvora::callbacks::testing {

namespace fs = std::filesystem;

namespace {

// Binary mode, so "\n" is written as it is on every platform; a failed write is not reported.
void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

void AnnotationFiles::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  root = fs::path(::testing::TempDir()) / (std::string("kalvora_") + info->test_suite_name() + "_" + info->name());
  // Clears what a run that stopped before TearDown may have left under the same name.
  fs::remove_all(root);
  out = root / "out";
  database = root / "database";
  fs::create_directories(out);
  fs::create_directories(database);
  // Two samples, S1 in group A and S2 in group B; the matrices preprocess writes use the same
  // sample ids.
  write(root / "info.txt", "SampleID\tGroup\nS1\tA\nS2\tB\n");
  for (const char* file : {"protein.txt", "glycoform.txt"}) write(root / file, "SampleID\tX\nS1\t1\nS2\t2\n");
  paths = "OutDir=" + out.string() + "\tMeta=" + (root / "info.txt").string() + "\tGlycoform=" +
          (root / "glycoform.txt").string() + "\tProtein=" + (root / "protein.txt").string();
}

void AnnotationFiles::TearDown() { fs::remove_all(root); }

// Example: features {"A", "B"} give the header "SampleID\tA\tB" and the rows "S1\t1.5\t1.5" and
// "S2\t2.5\t2.5".
void AnnotationFiles::preprocess(const std::string& source, const std::vector<std::string>& features) const {
  std::string header = "SampleID", first = "S1", second = "S2";
  for (const std::string& feature : features) {
    header += "\t" + feature;
    first += "\t1.5";
    second += "\t2.5";
  }
  const Project p = project();
  write(p.preprocessed_path(p.source(source, "test")), header + "\n" + first + "\n" + second + "\n");
}

void AnnotationFiles::write_proteins(const std::string& text) const { write(database / "protein.txt", text); }

void AnnotationFiles::write_workbook(const std::vector<std::string>& header,
                                     const std::vector<std::vector<std::string>>& rows, const std::string& sheet) const {
  // Each call writes a whole workbook under the fixed name, so a later call replaces the file that
  // an earlier one wrote.
  lxw_workbook* workbook = workbook_new((database / "brennic_human_2016.xlsx").c_str());
  lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.c_str());
  // Rows are zero-based: the title fills row 0, the header row 1, and the data starts at row 2.
  worksheet_write_string(worksheet, 0, 0, "A title above the header", nullptr);
  for (std::size_t c = 0; c < header.size(); ++c)
    worksheet_write_string(worksheet, 1, static_cast<lxw_col_t>(c), header[c].c_str(), nullptr);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c)
      if (!rows[r][c].empty())
        worksheet_write_string(worksheet, static_cast<lxw_row_t>(r + 2), static_cast<lxw_col_t>(c), rows[r][c].c_str(),
                               nullptr);
  // Inside a void function, a failed ASSERT ends only this helper and marks the test failed.
  ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
}

}  // namespace kalvora::callbacks::testing
