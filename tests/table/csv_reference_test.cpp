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

TEST(CsvReader, LongRowErrorNamesTheLine) {
  try {
    parse_csv("id\ta\nx\t1\n\ny\t3\t4\n", {'\t', true});
    FAIL() << "no error";
  } catch (const TableReadError& e) {
    EXPECT_NE(std::string(e.what()).find("line 4"), std::string::npos) << e.what();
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
