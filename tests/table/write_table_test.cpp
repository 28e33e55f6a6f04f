#include "table/write_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <tbb/global_control.h>

#include "table/read_csv.h"
#include "table_test_support.h"

namespace kalvora {
namespace {

namespace fs = std::filesystem;

Table mixed_table() {
  Table t;
  t.index_name = "Sample";
  t.index = {"001", "a\tb", "x\ry"};
  t.add_column("Int", Column::of_ints({1, -2, 3}));
  t.add_column("Float", Column::of_floats({50.0, std::nan(""), 1e-05}));
  t.add_column("Bool", Column::of_bools({1, 0, 1}));
  t.add_column("Text", Column::of_texts({std::string("q\"r"), std::nullopt, std::string("l1\nl2")}));
  return t;
}

TEST(WriteTable, RoundTripKeepsLabelsNamesAndTypes) {
  const Table t = mixed_table();
  const std::string text = table_text(t);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Sample\tInt\tFloat\tBool\tText");
  const Table back = parse_csv(text, {'\t', true});
  EXPECT_EQ(back.index, t.index);  // "001" stays text; the bare carriage return survives quoted
  EXPECT_EQ(back.index_name, t.index_name);
  EXPECT_EQ(back.columns, t.columns);
  EXPECT_EQ(back.column("Int").ints, t.column("Int").ints);
  ASSERT_EQ(back.column("Float").type, ColumnType::Float);  // "50.0" stays a float
  EXPECT_EQ(back.column("Float").floats[0], 50.0);
  EXPECT_TRUE(back.column("Float").missing(1));
  EXPECT_EQ(back.column("Bool").bools, t.column("Bool").bools);
  EXPECT_EQ(back.column("Text").texts, t.column("Text").texts);
}

TEST(WriteTable, WithoutIndexAndSingleEmptyField) {
  Table t;
  t.index = {"0", "1"};
  t.add_column("s", Column::of_texts({std::nullopt, std::string("a")}));
  // A record of one empty field is written as "" so it is no blank line (as Python's csv does).
  EXPECT_EQ(table_text(t, false), "s\n\"\"\na\n");
  EXPECT_EQ(parse_csv(table_text(t, false), {'\t', false}).n_rows(), 2u);
}

TEST(WriteTable, ReplacesTheFileWholeAndLeavesNoTemporary) {
  const fs::path dir = fs::temp_directory_path() / ("kalvora_write_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "m.txt").string();
  { std::ofstream(path) << "old content that is longer than the new table\n"; }
  const Table t = mixed_table();
  write_table(t, path);
  std::stringstream got;
  got << std::ifstream(path).rdbuf();
  EXPECT_EQ(got.str(), table_text(t));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  EXPECT_THROW(write_table(t, (dir / "no_such_folder" / "m.txt").string()), std::runtime_error);
  fs::remove_all(dir);
}

// A staged table leaves its target as it was until it is committed, and nothing at all when it
// is dropped uncommitted; committed, the target holds the table and nothing else is left.
TEST(WriteTable, AStagedTableAppearsOnlyWhenCommitted) {
  const fs::path dir = fs::temp_directory_path() / ("kalvora_staged_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string path = (dir / "m.txt").string();
  const std::string old = "old\n";
  std::ofstream(path) << old;
  const auto text = [&] {
    std::stringstream got;
    got << std::ifstream(path).rdbuf();
    return got.str();
  };
  const auto entries = [&] { return std::distance(fs::directory_iterator(dir), fs::directory_iterator()); };
  const Table t = mixed_table();
  {
    const StagedTable dropped(t, path);
    EXPECT_EQ(text(), old);
    EXPECT_EQ(entries(), 2);
  }
  EXPECT_EQ(text(), old);
  EXPECT_EQ(entries(), 1);
  StagedTable staged(t, path);
  EXPECT_EQ(text(), old);
  staged.commit();
  EXPECT_EQ(text(), table_text(t));
  EXPECT_EQ(entries(), 1);
  fs::remove_all(dir);
}

TEST(WriteTable, LargeTablesAreWrittenInOrder) {
  // More rows than one formatting block, so the parallel blocks must come out in order.
  std::vector<std::string> index;
  std::vector<double> values;
  for (int r = 0; r < 5000; ++r) {
    std::string label = "s";
    label += std::to_string(r);
    index.push_back(label);
    for (int c = 0; c < 30; ++c) values.push_back(r * 0.5 + c);
  }
  std::vector<std::string> columns;
  for (int c = 0; c < 30; ++c) {
    std::string name = "f";
    name += std::to_string(c);
    columns.push_back(name);
  }
  const Table t = Table::from_matrix(index, columns, values);
  const Table back = parse_csv(table_text(t), {'\t', true});
  EXPECT_EQ(back.index, t.index);
  EXPECT_EQ(back.row_major(), t.row_major());
}

// Rows of many lengths (quoted texts and labels, missing values) over many blocks, and a wide
// table of few rows per block: the text must not depend on how many cores format it, must
// read back whole, and is what the file holds.
Table tall_mixed_table() {
  Table t;
  t.index_name = "Sample";
  const int rows = 20000;
  std::vector<double> floats;
  std::vector<std::int64_t> ints;
  std::vector<char> bools;
  std::vector<std::optional<std::string>> texts;
  for (int r = 0; r < rows; ++r) {
    std::string label = "s";
    label += std::to_string(r);
    if (r % 97 == 0) label += "\tquoted";
    t.index.push_back(label);
    floats.push_back(r % 7 ? r * 0.1 : std::nan(""));
    ints.push_back(static_cast<std::int64_t>(r) * 1000003 - 5000000);
    bools.push_back(r % 3 == 0);
    std::string text(1, 't');
    text.append(static_cast<std::size_t>(r % 13), 'x');
    if (r % 5 == 0) text += "\"q\"";
    texts.push_back(r % 11 ? std::optional<std::string>(text) : std::nullopt);
  }
  t.add_column("F", Column::of_floats(std::move(floats)));
  t.add_column("I", Column::of_ints(std::move(ints)));
  t.add_column("B", Column::of_bools(std::move(bools)));
  t.add_column("T", Column::of_texts(std::move(texts)));
  return t;
}

Table wide_table() {
  std::vector<std::string> index, columns;
  std::vector<double> values;
  for (int r = 0; r < 100; ++r) index.push_back(std::to_string(r) += "S");
  for (int c = 0; c < 10000; ++c) columns.push_back(std::to_string(c) += "F");
  for (int k = 0; k < 100 * 10000; ++k) values.push_back(k % 9 ? k / 3.0 : std::nan(""));
  return Table::from_matrix(index, columns, values, "Sample");
}

TEST(WriteTable, TextIsTheSameOnAnyNumberOfCores) {
  const fs::path dir = fs::temp_directory_path() / ("kalvora_cores_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const Table& t : {tall_mixed_table(), wide_table()}) {
    std::string one_core;
    {
      tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
      one_core = table_text(t);
    }
    const std::string all_cores = table_text(t);
    EXPECT_EQ(all_cores, one_core);
    EXPECT_TRUE(table_testing::same_table(parse_csv(all_cores, {'\t', true}), t));
    write_table(t, (dir / "t.txt").string());
    EXPECT_EQ(table_testing::read_file((dir / "t.txt").string()), all_cores);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kalvora
