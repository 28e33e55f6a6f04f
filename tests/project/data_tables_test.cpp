/*
 * Tests table reading and file helpers: how a file's suffix decides whether and how an expression
 * file is read, reading the first sheet of a workbook, that a written table reads back unchanged,
 * which column read_info_file drops, and how delete_files_in_dir treats a folder. Each test works
 * in a folder under the system temp directory named after the process id, made in SetUp and
 * removed in TearDown.
 */
#include "callbacks/project/data_tables.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "table/read_csv.h"
#include "table/write_table.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;

class DataTables : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() / ("kalvora_tables_" + std::to_string(::getpid()))).string();
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes the text byte for byte and returns the full path for the reader under test.
  std::string put(const std::string& name, const std::string& text) const {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(DataTables, SuffixPicksTheFormat) {
  const std::string tab = "Sample\tA\tB\ns1\t1\t2\n";
  const std::string comma = "Sample,A,B\ns1,1,2\n";
  // Only the lower-case suffixes .txt, .tsv and .csv read; upper case, no suffix, a bare ".tsv"
  // name, .xls and .xlsm give no table.
  const struct {
    const char* name;
    const std::string& text;
    bool read;
    std::size_t columns;
  } cases[] = {
      {"m.txt", tab, true, 2},       {"m.tsv", tab, true, 2},     {"m.csv", comma, true, 2},
      {"m.old.tsv", tab, true, 2},   {"m.TXT", tab, false, 0},    {"m.Csv", comma, false, 0},
      {"m", tab, false, 0},          {".tsv", tab, false, 0},     {"m.xls", tab, false, 0},
      {"m.xlsm", tab, false, 0},     {"comma.txt", comma, true, 0},  // TAB separator: no columns
  };
  for (const auto& c : cases) {
    auto table = standard_read_expression_file(put(c.name, c.text));
    ASSERT_EQ(table.has_value(), c.read) << c.name;
    if (!table) continue;
    EXPECT_EQ(table->n_cols(), c.columns) << c.name;
  }
  // A .txt file is split on TAB, so comma text becomes one column: the header line is the index
  // name and each data line a single label.
  auto comma_as_tab = standard_read_expression_file(put("comma.txt", comma));
  EXPECT_EQ(comma_as_tab->index_name.value_or(""), "Sample,A,B");
  EXPECT_EQ(comma_as_tab->index, std::vector<std::string>{"s1,1,2"});
}

TEST_F(DataTables, ReadsTheFirstSheetOfAWorkbook) {
  const std::string path = dir_ + "/info.xlsx";
  lxw_workbook* wb = workbook_new(path.c_str());
  // A null name gives the sheet its default name.
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  worksheet_write_string(ws, 0, 0, "Sample", nullptr);
  worksheet_write_string(ws, 0, 1, "Age", nullptr);
  worksheet_write_string(ws, 1, 0, "s1", nullptr);
  worksheet_write_number(ws, 1, 1, 61, nullptr);
  ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  auto t = standard_read_expression_file(path);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->index, std::vector<std::string>{"s1"});
  // The number 61 written to the sheet reads back in an integer column.
  EXPECT_EQ(t->column("Age").ints, std::vector<std::int64_t>{61});
}

TEST_F(DataTables, WrittenTableReadsBack) {
  // Values fill rows in order: "001" holds 1.5 and 2.0, "002" holds NaN and -3.25; the labels stay
  // text.
  Table t = Table::from_matrix({"001", "002"}, {"P1", "P2"}, {1.5, 2.0, std::nan(""), -3.25}, "Sample");
  write_table(t, dir_ + "/p_preprocess.txt");
  auto back = standard_read_expression_file(dir_ + "/p_preprocess.txt");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->index, t.index);
  EXPECT_EQ(back->index_name, t.index_name);
  EXPECT_EQ(back->columns, t.columns);
  // Column P2 holds 2.0 and -3.25 and reads back as Float.
  EXPECT_EQ(back->data[1].type, ColumnType::Float);
  EXPECT_EQ(table_text(*back), table_text(t));
}

TEST_F(DataTables, InfoFileDropsOnlyExactPairs) {
  // Only a column named exactly "Pairs" is dropped; "pairs" and " Pairs" stay, and column order is
  // kept.
  const Table with = read_info_file(put("a.txt", "Sample\tStatus\tPairs\ns1\tT\t1\n"));
  EXPECT_EQ(with.columns, std::vector<std::string>{"Status"});
  const Table without = read_info_file(put("b.txt", "Sample\tB\tpairs\t Pairs\tA\ns1\t1\t2\t3\t4\n"));
  EXPECT_EQ(without.columns, (std::vector<std::string>{"B", "pairs", " Pairs", "A"}));
  // An unread suffix throws runtime_error, while a missing file throws TableReadError.
  EXPECT_THROW(read_info_file(put("c.dat", "Sample\tA\n")), std::runtime_error);
  EXPECT_THROW(read_info_file(dir_ + "/absent.txt"), TableReadError);
}

TEST_F(DataTables, DeleteFilesInDir) {
  const std::string folder = dir_ + "/out";
  fs::create_directories(folder);
  EXPECT_NO_THROW(delete_files_in_dir(folder));  // empty: nothing to do
  put("out/a.txt", "x");
  put("out/.hidden", "x");
  delete_files_in_dir(folder);
  EXPECT_TRUE(fs::is_empty(folder));

  fs::create_directories(folder + "/sub");  // an empty sub-folder is refused, not removed
  // Even an empty sub-folder makes the call throw, and it is left in place; an absent folder
  // throws too.
  EXPECT_THROW(delete_files_in_dir(folder), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(folder + "/sub"));
  EXPECT_THROW(delete_files_in_dir(dir_ + "/absent"), fs::filesystem_error);
}

}  // namespace
}  // namespace kalvora::callbacks
