// The reader and writer against pandas' own reading and writing of the same texts
// (data/csv_reference.json, made by data/make_reference.py).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "table/pytext.h"
#include "table/read_csv.h"
#include "table/write_table.h"

namespace kalvora {
namespace {

using nlohmann::json;

json reference_cases() {
  std::ifstream in(std::string(KALVORA_TEST_DATA) + "/csv_reference.json");
  return json::parse(in);
}

std::string dtype_of(const Column& column) {
  switch (column.type) {
    case ColumnType::Int: return "int64";
    case ColumnType::Float: return "float64";
    case ColumnType::Bool: return "bool";
    case ColumnType::Text: return "object";
  }
  return "?";
}

json cells_of(const Column& column) {
  json out = json::array();
  for (std::size_t r = 0; r < column.size(); ++r) {
    if (column.missing(r)) out.push_back(nullptr);
    else out.push_back(column.text(r));
  }
  return out;
}

class CsvReference : public testing::TestWithParam<json> {};

TEST_P(CsvReference, ReadsAndWritesAsPandas) {
  const json& c = GetParam();
  const std::string text = c["text"];
  const CsvOptions options{c["sep"].get<std::string>()[0], true};
  if (c.contains("error")) {
    EXPECT_THROW(parse_csv(text, options), TableReadError);
    return;
  }
  const json& want = c["expected"];
  const Table t = parse_csv(text, options);
  EXPECT_EQ(json(t.index), want["index"]);
  if (want["index_name"].is_null()) EXPECT_FALSE(t.index_name.has_value());
  else EXPECT_EQ(t.index_name.value_or("<none>"), want["index_name"].get<std::string>());
  EXPECT_EQ(json(t.columns), want["columns"]);
  ASSERT_EQ(t.n_cols(), want["dtypes"].size());
  for (std::size_t k = 0; k < t.n_cols(); ++k) {
    EXPECT_EQ(dtype_of(t.data[k]), want["dtypes"][k]) << "column " << t.columns[k];
    EXPECT_EQ(cells_of(t.data[k]), want["cells"][k]) << "column " << t.columns[k];
  }
  EXPECT_EQ(table_text(t), want["written"].get<std::string>());
}

std::string case_name(const testing::TestParamInfo<json>& info) { return info.param["name"]; }

INSTANTIATE_TEST_SUITE_P(Pandas, CsvReference, testing::ValuesIn(reference_cases().get<std::vector<json>>()),
                         case_name);

// The line counts every line of the text, those inside a quoted field too.
TEST(CsvReader, LongRowErrorNamesTheLine) {
  struct Case {
    const char* text;
    const char* says;
  };
  for (const Case& c : {Case{"id\ta\nx\t1\n\ny\t3\t4\n", "line 4"},
                        Case{"id\ta\nx\t\"p\nq\"\ny\t3\t4\n", "expected 2 fields in line 4, saw 3"},
                        Case{"id\ta\nx\t\"p\nq\"\ny\t3\nz\t\"open\n\n", "EOF inside string starting at line 5"}}) {
    try {
      parse_csv(c.text, {'\t', true});
      ADD_FAILURE() << "no error: " << c.text;
    } catch (const TableReadError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(CsvReader, WithoutIndexColumnRowsAreNumbered) {
  const Table t = parse_csv("Source,Path\nP,a.txt\nG,NA\n", {',', false});
  EXPECT_EQ(t.index, (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(t.columns, (std::vector<std::string>{"Source", "Path"}));
  EXPECT_FALSE(t.data[1].texts[1].has_value());
  EXPECT_EQ(table_text(t, false), "Source\tPath\nP\ta.txt\nG\t\n");
}

TEST(CsvReader, MissingFileIsAnError) {
  EXPECT_THROW(read_csv("/nonexistent/folder/x.txt", {'\t', true}), TableReadError);
}

}  // namespace
}  // namespace kalvora

namespace kalvora {
namespace {

TEST(CsvReader, IntsBeyondDoublePrecisionStayExact) {
  const Table t = parse_csv("id\tv\nx\t9007199254740993\ny\t-9223372036854775807\n", {'\t', true});
  ASSERT_EQ(t.data[0].type, ColumnType::Int);
  EXPECT_EQ(t.data[0].ints, (std::vector<std::int64_t>{9007199254740993, -9223372036854775807}));
}

// Several megabytes are cut into stretches parsed in parallel; the result must not depend on
// where the cuts fall (CRLF ends, blank lines, a column that turns to text far down).
TEST(CsvReader, LargeTextParsedInStretchesIsWhole) {
  std::string text = "id\tf\ti\tmixed\tflag\r\n";
  const int rows = 60000;
  for (int r = 0; r < rows; ++r) {
    if (r % 7000 == 0) text += "\r\n  \r\n";
    for (const std::string& piece : {std::string("s"), std::to_string(r), std::string("\t"), std::to_string(r),
                                     std::string(".25\t"), std::to_string(r), std::string("\t"),
                                     r == 45000 ? std::string("abc") : std::to_string(r % 10), std::string("\t"),
                                     std::string(r % 2 ? "True" : "false")})
      text += piece;
    if (r % 1000 != 999) text += "\tpad-to-widen-the-line-pad-to-widen-the-line";
    text += "\r\n";
  }
  // The header is one field short of most rows, so rows ending without the pad would be short;
  // give the header the extra name to keep the shape fixed.
  text.replace(0, text.find('\r'), "id\tf\ti\tmixed\tflag\tpad");
  const Table t = parse_csv(text, {'\t', true});
  ASSERT_EQ(t.n_rows(), static_cast<std::size_t>(rows));
  EXPECT_EQ(t.index[0], "s0");
  EXPECT_EQ(t.index[rows - 1], "s59999");
  EXPECT_EQ(t.column("f").type, ColumnType::Float);
  EXPECT_EQ(t.column("f").floats[12345], 12345.25);
  EXPECT_EQ(t.column("i").type, ColumnType::Int);
  EXPECT_EQ(t.column("i").ints[rows - 1], rows - 1);
  ASSERT_EQ(t.column("mixed").type, ColumnType::Text);
  EXPECT_EQ(t.column("mixed").text(45000), "abc");
  EXPECT_EQ(t.column("mixed").text(45001), "1");
  EXPECT_EQ(t.column("flag").type, ColumnType::Bool);
  EXPECT_EQ(t.column("flag").bools[3], 1);
  EXPECT_TRUE(t.column("pad").missing(999));
  EXPECT_FALSE(t.column("pad").missing(998));
}

}  // namespace
}  // namespace kalvora

namespace kalvora {
namespace {

// Each quoted field of a record is unescaped into its own buffer; growing the set of buffers
// must not move the fields already taken from the record.
std::string numbered(const char* prefix, int k) {
  std::string out(prefix);
  out += std::to_string(k);
  return out;
}

TEST(CsvReader, ManyQuotedFieldsInOneRecord) {
  std::string header = "id", row = "\"r\"";
  for (int k = 0; k < 100; ++k) {
    header += numbered("\tc", k);
    row += numbered("\t\"v", k);
    row += "\"\"\"";
  }
  const Table t = parse_csv(header + "\n" + row + "\n", {'\t', true});
  ASSERT_EQ(t.n_cols(), 100u);
  EXPECT_EQ(t.index[0], "r");
  for (int k = 0; k < 100; ++k) EXPECT_EQ(t.data[k].text(0), numbered("v", k) += "\"") << k;
}

}  // namespace
}  // namespace kalvora
