/*
 * Checks that result tables written by save_result_path and save_expr_path come back through the
 * matching readers with the same column names, order and kinds. The summary form writes a
 * tab-separated header and rows but no row labels, so reading numbers the rows from "0". The
 * expression form puts the index name first in the header and keeps each row's label as text.
 * Empty texts and NaN numbers are written as empty cells and read back as missing.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "callbacks/project/result_tables.h"
#include "support/temp_folder.h"
#include "table/read_csv.h"

namespace kalvora::callbacks {
namespace {

using ResultTables = testing::TempFolderTest;

TEST_F(ResultTables, SummaryRoundTripKeepsOrderAndKinds) {
  Table table;
  table.index = {"x", "y", "z"};  // never written
  table.add_column("Source", Column::of_texts({"Protein", "", "NA"}));
  table.add_column("FDR", Column::of_floats({0.05, 1.0, 0.5}));
  table.add_column("Count", Column::of_ints({3, 1, 2}));
  save_result_path(path("summary.txt"), table);
  // The float 1.0 is written as "1.0", not "1", so the reader still infers Float for FDR, while
  // Count stays Int.
  EXPECT_EQ(testing::read_file(path("summary.txt")),
            "Source\tFDR\tCount\nProtein\t0.05\t3\n\t1.0\t1\nNA\t0.5\t2\n");

  const Table back = read_result_path(path("summary.txt"));
  EXPECT_EQ(back.columns, table.columns);
  // The labels x, y, z are dropped, so reading assigns positional labels instead.
  EXPECT_EQ(back.index, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(back.column("Source").text(0), "Protein");
  // An empty cell reads as missing, not as an empty string.
  EXPECT_TRUE(back.column("Source").missing(1));
  EXPECT_TRUE(back.column("Source").missing(2));  // "NA" reads as missing, as pandas does
  EXPECT_EQ(back.column("FDR").type, ColumnType::Float);
  EXPECT_EQ(back.column("Count").type, ColumnType::Int);
  EXPECT_EQ(back.column("Count").numbers(), (std::vector<double>{3, 1, 2}));
}

TEST_F(ResultTables, HeaderOnlySummaryReadsBackEmpty) {
  Table table;
  table.add_column("Source", Column::of_texts({}));
  table.add_column("DiffPath", Column::of_texts({}));
  save_result_path(path("summary.txt"), table);
  // With no rows only the header line is written, and reading still recovers both column names.
  EXPECT_EQ(testing::read_file(path("summary.txt")), "Source\tDiffPath\n");
  const Table back = read_result_path(path("summary.txt"));
  EXPECT_EQ(back.columns, table.columns);
  EXPECT_EQ(back.n_rows(), 0u);
}

TEST_F(ResultTables, ExpressionFormKeepsRowLabels) {
  Table table;
  table.index_name = "Feature";
  table.index = {"001", "GENE_B"};
  // The NaN here becomes the empty cell in "GENE_B\t\t".
  table.add_column("Log2FC(median)", Column::of_floats({1.5, std::nan("")}));
  table.add_column("Significance", Column::of_texts({"S-U", ""}));
  save_expr_path(path("a_diff.txt"), table);
  EXPECT_EQ(testing::read_file(path("a_diff.txt")),
            "Feature\tLog2FC(median)\tSignificance\n001\t1.5\tS-U\nGENE_B\t\t\n");
  const auto back = read_expr_path(path("a_diff.txt"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->index_name, "Feature");
  // "001" comes back as text, not as the number 1.
  EXPECT_EQ(back->index, table.index);
  EXPECT_EQ(back->columns, table.columns);
  // For a file that was never written, read_expr_path gives an empty result, while
  // read_result_path throws TableReadError.
  EXPECT_FALSE(read_expr_path(path("a_diff.dat")));
}

TEST_F(ResultTables, ReadingAMissingFileFails) {
  EXPECT_THROW(read_result_path(path("absent.txt")), TableReadError);
}

}  // namespace
}  // namespace kalvora::callbacks
