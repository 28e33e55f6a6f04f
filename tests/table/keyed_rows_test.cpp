// One row of a table looked up by its first field: the same texts a full read gives, for plain
// files and for files that need the full tokenizer (quotes, carriage returns, a byte-order
// mark); the first of equal keys; an index built once per version of the file; and Unsure
// wherever a full read could answer otherwise.
#include "table/keyed_rows.h"

#include <gtest/gtest.h>

#include "table/field_value.h"
#include "table/read_csv.h"
#include "table_test_support.h"

namespace kalvora {
namespace {

using table_testing::write_file;

class KeyedRowsTest : public table_testing::TempFolderTest {};

// Every key of the full read finds its first row, with the texts the full read holds (text
// columns) or fields that read as its numbers.
void expect_rows_of_full_read(KeyedRows& rows, const std::string& file, const std::string& name) {
  const Table full = read_csv(file, {'\t', false});
  for (std::size_t r = 0; r < full.n_rows(); ++r) {
    const std::string key = full.data[0].text(r);
    const KeyedRows::Lookup found = rows.find(file, '\t', full.columns[0], key);
    ASSERT_EQ(found.outcome, KeyedRows::Outcome::Found) << name << ", key " << key;
    std::size_t first = 0;
    while (full.data[0].text(first) != key) ++first;
    EXPECT_EQ(found.row.header, full.columns) << name;
    for (std::size_t c = 0; c < full.n_cols(); ++c) {
      const std::string& field = found.row.fields[c];
      if (full.data[c].type == ColumnType::Text) {
        EXPECT_EQ(field, full.data[c].text(first)) << name << ", key " << key << ", column " << c;
      } else {  // the field as written, which reads as the number the full read holds
        const FieldValue v = classify_field(field);
        EXPECT_EQ(v.kind == FieldKind::Int ? static_cast<double>(v.i) : v.d, full.data[c].number(first)) << name;
      }
    }
  }
  EXPECT_EQ(rows.find(file, '\t', full.columns[0], "absent").outcome, KeyedRows::Outcome::Absent) << name;
}

TEST_F(KeyedRowsTest, RowsAreThoseOfAFullRead) {
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"plain", "Feature\tAUC\tFPR\nG1\t0.5\t0.0,0.5,1.0\nG2\t0.75\t0.0,1.0\n\nG1\t0.25\t0.0,0.25\nG3\t1\tNA\n"},
      {"quoted", "Feature\tAUC\tFPR\n\"G\"\"1\"\t0.5\t0.0,1.0\n\"two\nlines\"\t0.6\t\"0.0,\t1.0\"\nG3\t0.7\t0.0\n"},
      {"carriage returns", "Feature\tAUC\tFPR\r\nG1\t0.5\t0.0,1.0\r\nG2\t0.75\t0.0,1.0\r\n"},
      {"byte-order mark", "\xEF\xBB\xBF" "Feature\tAUC\tFPR\nG1\t0.5\t0.0,1.0\n123\t0.75\t0.0,1.0\n"},
  };
  for (const auto& c : cases) {
    KeyedRows rows;
    write_file(path("t.txt"), c.text);
    expect_rows_of_full_read(rows, path("t.txt"), c.name);
    EXPECT_EQ(rows.scans(), 1u) << c.name;  // indexed once for every lookup
  }
}

TEST_F(KeyedRowsTest, AChangedFileIsIndexedAgain) {
  KeyedRows rows;
  const std::string file = path("t.txt");
  write_file(file, "Feature\tAUC\nG1\t0.5\n");
  EXPECT_EQ(rows.find(file, '\t', "Feature", "G1").row.fields.at(1), "0.5");
  write_file(file, "Feature\tAUC\nG1\t0.875\nG2\t0.5\n");
  EXPECT_EQ(rows.find(file, '\t', "Feature", "G1").row.fields.at(1), "0.875");
  EXPECT_EQ(rows.find(file, '\t', "Feature", "G2").outcome, KeyedRows::Outcome::Found);
  EXPECT_EQ(rows.scans(), 2u);
}

TEST_F(KeyedRowsTest, UnsureWhereAFullReadCouldAnswerOtherwise) {
  const struct {
    const char* name;
    std::string text, column, key;
  } cases[] = {
      {"first column of numbers", "Feature\tAUC\n1\t0.5\n2\t0.75\n", "Feature", "1"},
      {"first column not the key's", "AUC\tFeature\n0.5\tG1\n", "Feature", "G1"},
      {"row labels before the header's columns", "Feature\tAUC\nL1\tG1\t0.5\n", "Feature", "L1"},
      {"missing-value key", "Feature\tAUC\nG1\t0.5\nNA\t0.75\n", "Feature", "nan"},
      {"row shorter than the header", "Feature\tAUC\tFPR\nG1\t0.5\n", "Feature", "G1"},
      {"NUL byte", std::string("Feature\tAUC\nG1\t0.5\0\n", 20), "Feature", "G1"},
  };
  for (const auto& c : cases) {
    KeyedRows rows;
    write_file(path("t.txt"), c.text);
    EXPECT_EQ(rows.find(path("t.txt"), '\t', c.column, c.key).outcome, KeyedRows::Outcome::Unsure) << c.name;
  }
  KeyedRows rows;
  EXPECT_THROW(rows.find(path("missing.txt"), '\t', "Feature", "G1"), TableReadError);
}

}  // namespace
}  // namespace kalvora
