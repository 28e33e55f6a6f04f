// Workbooks written here with libxlsxwriter, then read back.
#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <filesystem>
#include <string>

#include "table/read_csv.h"
#include "table/read_xlsx.h"
#include "table/table_cache.h"
#include "table_test_support.h"

namespace kalvora {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder under the temp directory, named from the process id and the test
// name, so tests and concurrent runs never share files. TearDown deletes the folder with every
// workbook in it.
class XlsxTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kalvora_xlsx_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Only builds the path, and creates nothing.
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

// Swaps the first two <sheet> entries of workbook.xml, so the first sheet in workbook order
// is stored as sheet2.xml.
void swap_first_two_sheets(const std::string& path) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), 0, &error);
  ASSERT_NE(z, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(z, "xl/workbook.xml", 0, &st), 0);
  // The buffer is sized from the stat so that zip_fread can fill the whole part.
  std::string xml(st.size, '\0');
  zip_file_t* f = zip_fopen(z, "xl/workbook.xml", 0);
  ASSERT_EQ(zip_fread(f, xml.data(), st.size), static_cast<zip_int64_t>(st.size));
  zip_fclose(f);
  // Each <sheet .../> entry closes itself, so it runs to the next "/>". The workbook must have at
  // least two sheet entries, otherwise the finds return npos.
  const auto a = xml.find("<sheet ");
  const auto a_end = xml.find("/>", a) + 2;
  const auto b = xml.find("<sheet ", a_end);
  const auto b_end = xml.find("/>", b) + 2;
  const std::string first = xml.substr(a, a_end - a), second = xml.substr(b, b_end - b);
  // The text is rebuilt with the two entries exchanged, and whatever lies between them stays in
  // place.
  xml = xml.substr(0, a) + second + xml.substr(a_end, b - a_end) + first + xml.substr(b_end);
  // zip_source_buffer with freep 0 neither copies nor frees the buffer, and the data is only
  // written at zip_close. xml must therefore live until the close below, which is in the same
  // scope.
  zip_source_t* src = zip_source_buffer(z, xml.data(), xml.size(), 0);
  ASSERT_GE(zip_file_add(z, "xl/workbook.xml", src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
}

// Replaces one piece of text in one part of the package.
void edit_part(const std::string& path, const char* part, const std::string& from, const std::string& to) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), 0, &error);
  ASSERT_NE(z, nullptr);
  zip_stat_t st;
  ASSERT_EQ(zip_stat(z, part, 0, &st), 0);
  std::string xml(st.size, '\0');
  zip_file_t* f = zip_fopen(z, part, 0);
  ASSERT_EQ(zip_fread(f, xml.data(), st.size), static_cast<zip_int64_t>(st.size));
  zip_fclose(f);
  // Only the first occurrence is replaced. If the text is absent, the test fails instead of going
  // on with an unchanged part.
  const auto at = xml.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  xml.replace(at, from.size(), to);
  zip_source_t* src = zip_source_buffer(z, xml.data(), xml.size(), 0);
  ASSERT_GE(zip_file_add(z, part, src, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(z), 0);
}

TEST_F(XlsxTest, ErrorCellsAreMissing) {
  const std::string path = file("errors.xlsx");
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  worksheet_write_string(ws, 0, 0, "Sample", nullptr);
  worksheet_write_string(ws, 0, 1, "Ratio", nullptr);
  worksheet_write_string(ws, 1, 0, "s1", nullptr);
  worksheet_write_number(ws, 1, 1, 0.25, nullptr);
  worksheet_write_string(ws, 2, 0, "s2", nullptr);
  worksheet_write_number(ws, 2, 1, 12345, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  // Cell B3 holds the second data row's 12345, and it becomes an error cell (t="e") holding
  // #DIV/0!. edit_part fails unless the sheet contains exactly the text given here.
  edit_part(path, "xl/worksheets/sheet1.xml", "<c r=\"B3\"><v>12345</v></c>",
            "<c r=\"B3\" t=\"e\"><v>#DIV/0!</v></c>");
  const Table t = read_xlsx(path);
  // The error cell reads as missing, not as text, so the column stays Float with 0.25 and then a
  // gap.
  ASSERT_EQ(t.column("Ratio").type, ColumnType::Float);
  EXPECT_EQ(t.column("Ratio").floats[0], 0.25);
  EXPECT_TRUE(t.column("Ratio").missing(1));
}

TEST_F(XlsxTest, FirstSheetInWorkbookOrderWithTypedColumns) {
  const std::string path = file("info.xlsx");
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* other = workbook_add_worksheet(wb, "Other");  // stored as sheet1.xml
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Info");      // stored as sheet2.xml
  worksheet_write_string(other, 0, 0, "not this one", nullptr);
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-mm-dd");
  lxw_format* stamp = workbook_add_format(wb);
  format_set_num_format(stamp, "yyyy-mm-dd hh:mm:ss");
  // The tenth header is empty, so column J has no header cell. It comes back as "Unnamed: 9",
  // named from its 0-based position.
  const char* header[] = {"Sample", "Age", "Score", "Status", "Flag", "Visit", "Seen", "Mixed", "Formula", ""};
  for (int c = 0; c < 10; ++c)
    if (*header[c]) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), header[c], nullptr);
  // Sample ids are written as strings, so the index keeps "001" rather than 1.
  const char* samples[] = {"001", "002", "003"};
  for (int r = 0; r < 3; ++r) {
    const auto row = static_cast<lxw_row_t>(r + 1);
    worksheet_write_string(ws, row, 0, samples[r], nullptr);
    worksheet_write_number(ws, row, 1, 40 + r, nullptr);                 // whole numbers: int
    if (r != 1) worksheet_write_number(ws, row, 2, 0.5 + r, nullptr);    // a gap: float
    worksheet_write_string(ws, row, 3, r == 2 ? "NA" : "Tumor", nullptr);  // marker: missing
    worksheet_write_boolean(ws, row, 4, r % 2, nullptr);
    // Row r gets the date 2020-01-(2+r), so the third data row is 2020-01-04, as checked below.
    lxw_datetime when = {2020, 1, 2 + r, 0, 0, 0};
    worksheet_write_datetime(ws, row, 5, &when, date);
    lxw_datetime at = {2021, 3, 4, 13, 30, 15};
    worksheet_write_datetime(ws, row, 6, &at, stamp);
    // Column H holds a number in the first row and strings in the others, so it must read as Text,
    // with the 7 spelled "7".
    if (r == 0) worksheet_write_number(ws, row, 7, 7, nullptr);
    else worksheet_write_string(ws, row, 7, r == 1 ? "007" : "x", nullptr);
    // Every row has the same formula, =B2*2, which would give 80 each time. The expected 80, 81
    // and 82 show that the cached results are read and the formula is not evaluated.
    worksheet_write_formula_num(ws, row, 8, "=B2*2", nullptr, 80.0 + r);
    worksheet_write_number(ws, row, 9, r, nullptr);
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  // After the swap, "Info" comes first in workbook order but is still stored as sheet2.xml.
  // Reading the first sheet by its part name would return "Other".
  swap_first_two_sheets(path);

  EXPECT_EQ(xlsx_sheet_names(path), (std::vector<std::string>{"Info", "Other"}));
  const Table t = read_xlsx(path);
  // With default options, the first column becomes the index and its header becomes the index
  // name.
  EXPECT_EQ(t.index_name.value_or(""), "Sample");
  EXPECT_EQ(t.index, (std::vector<std::string>{"001", "002", "003"}));
  EXPECT_EQ(t.columns, (std::vector<std::string>{"Age", "Score", "Status", "Flag", "Visit", "Seen", "Mixed",
                                                 "Formula", "Unnamed: 9"}));
  EXPECT_EQ(t.column("Age").type, ColumnType::Int);
  EXPECT_EQ(t.column("Age").ints, (std::vector<std::int64_t>{40, 41, 42}));
  EXPECT_EQ(t.column("Score").type, ColumnType::Float);
  EXPECT_TRUE(t.column("Score").missing(1));
  EXPECT_EQ(t.column("Status").type, ColumnType::Text);
  EXPECT_FALSE(t.column("Status").texts[2].has_value());
  EXPECT_EQ(t.column("Flag").type, ColumnType::Bool);
  EXPECT_EQ(t.column("Flag").bools, (std::vector<char>{0, 1, 0}));
  EXPECT_EQ(t.column("Visit").text(2), "2020-01-04");
  EXPECT_EQ(t.column("Seen").text(0), "2021-03-04 13:30:15");
  EXPECT_EQ(t.column("Mixed").type, ColumnType::Text);
  EXPECT_EQ(t.column("Mixed").text(0), "7");
  EXPECT_EQ(t.column("Mixed").text(1), "007");  // a text column keeps the spelling
  EXPECT_EQ(t.column("Formula").ints, (std::vector<std::int64_t>{80, 81, 82}));  // cached results
}

TEST_F(XlsxTest, InlineStringsNamedSheetAndHeaderOffset) {
  const std::string path = file("inline.xlsx");
  lxw_workbook_options options = {};
  options.constant_memory = LXW_TRUE;  // writes inline strings instead of shared ones
  lxw_workbook* wb = workbook_new_opt(path.c_str(), &options);
  workbook_add_worksheet(wb, "First");
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Genes");
  worksheet_write_string(ws, 0, 0, "a title line", nullptr);
  worksheet_write_string(ws, 1, 0, "Gene", nullptr);
  worksheet_write_string(ws, 1, 1, "Stage", nullptr);
  worksheet_write_string(ws, 1, 2, "Count", nullptr);
  worksheet_write_string(ws, 2, 0, "MGAT5", nullptr);
  worksheet_write_string(ws, 2, 1, "Trimming", nullptr);
  worksheet_write_string(ws, 2, 2, "12", nullptr);  // numeric text becomes a number
  worksheet_write_string(ws, 4, 0, "FUT8", nullptr);  // blank row 4 is skipped
  worksheet_write_string(ws, 4, 1, "Capping", nullptr);
  worksheet_write_number(ws, 4, 2, 3, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

  // This picks the sheet named "Genes", and the 1 puts the header on the second row, so the title
  // line above it is skipped.
  const Table t = read_xlsx(path, {std::string("Genes"), 1, true});
  EXPECT_EQ(t.index_name.value_or(""), "Gene");
  EXPECT_EQ(t.index, (std::vector<std::string>{"MGAT5", "FUT8"}));
  EXPECT_EQ(t.columns, (std::vector<std::string>{"Stage", "Count"}));
  EXPECT_EQ(t.column("Stage").text(1), "Capping");
  // The string "12" and the number 3 both read as ints.
  EXPECT_EQ(t.column("Count").ints, (std::vector<std::int64_t>{12, 3}));

  // A sheet name the workbook lacks throws; the reader does not fall back to the first sheet.
  EXPECT_THROW(read_xlsx(path, {std::string("Missing"), 0, true}), TableReadError);
}

TEST_F(XlsxTest, NotAWorkbookIsAReadError) {
  const std::string path = file("fake.xlsx");
  // Tab-separated text under an .xlsx name is not a zip package. Like a missing file, it must
  // throw TableReadError.
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs("a\tb\n", f);
  std::fclose(f);
  EXPECT_THROW(read_xlsx(path), TableReadError);
  EXPECT_THROW(read_xlsx(file("absent.xlsx")), TableReadError);
}

TEST_F(XlsxTest, CacheKeepsEachSheetApart) {
  const std::string path = file("two.xlsx");
  lxw_workbook* wb = workbook_new(path.c_str());
  for (const char* name : {"First", "Second"}) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, name);
    worksheet_write_string(ws, 0, 0, "Sample", nullptr);
    worksheet_write_string(ws, 0, 1, name, nullptr);
    worksheet_write_string(ws, 1, 0, "s1", nullptr);
    worksheet_write_number(ws, 1, 1, *name == 'F' ? 1.5 : 2.5, nullptr);
  }
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  TableCache cache;
  // Cache entries are kept apart by sheet choice. The default request and the "Second" request
  // take two reads, and repeating the default returns the same pointer without a third read.
  const auto first = cache.xlsx(path);
  const auto second = cache.xlsx(path, {std::string("Second"), 0, true});
  EXPECT_EQ(cache.xlsx(path), first);
  EXPECT_EQ(cache.reads(), 2u);
  // The cached table must match a direct read of the same sheet.
  EXPECT_TRUE(table_testing::same_table(*first, read_xlsx(path)));
  EXPECT_EQ(second->columns, std::vector<std::string>{"Second"});
  EXPECT_EQ(second->data[0].floats[0], 2.5);
}

}  // namespace
}  // namespace kalvora
