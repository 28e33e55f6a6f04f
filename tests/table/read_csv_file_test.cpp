// Reading from a file, which is read piece by piece rather than held whole: every reference
// case reads as its text does, and records, line ends and long first records are found
// wherever the pieces are cut.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "table/read_csv.h"
#include "table_test_support.h"

namespace kalvora {
namespace {

using nlohmann::json;
using table_testing::same_table;
using table_testing::write_file;

class CsvFile : public table_testing::TempFolderTest {};

TEST_F(CsvFile, EveryReferenceCaseReadsAsItsText) {
  std::ifstream in(std::string(KALVORA_TEST_DATA) + "/csv_reference.json");
  for (const json& c : json::parse(in)) {
    const std::string text = c["text"], name = c["name"];
    const CsvOptions options{c["sep"].get<std::string>()[0], true};
    write_file(path(name), text);
    if (c.contains("error")) {
      EXPECT_THROW(read_csv(path(name), options), TableReadError) << name;
      continue;
    }
    EXPECT_TRUE(same_table(read_csv(path(name), options), parse_csv(text, options))) << name;
  }
}

// About 5 MB, so the text is looked at in several pieces, with blank lines and every line end.
TEST_F(CsvFile, RecordsAreFoundWhateverTheLineEnds) {
  for (const std::string end : {"\n", "\r\n", "\r"}) {
    std::string text = "id\tf\ts";
    text += end;
    const int rows = 150000;
    for (int r = 0; r < rows; ++r) {
      if (r % 9973 == 0) ((text += end) += "  ") += end;  // blank lines
      const std::string n = std::to_string(r);
      ((((text += 'r') += n) += '\t') += n) += ".5\t";
      (text += std::string(r % 23, 'x')) += end;
    }
    write_file(path("lines.txt"), text);
    const Table t = read_csv(path("lines.txt"), {'\t', true});
    ASSERT_EQ(t.n_rows(), static_cast<std::size_t>(rows)) << static_cast<int>(end.back());
    for (int r : {0, 1, 9973, 77777, rows - 1}) {
      EXPECT_EQ(t.index[r], std::string(1, 'r') += std::to_string(r));
      EXPECT_EQ(t.column("f").floats[r], r + 0.5);
      EXPECT_EQ(t.column("s").texts[r].value_or("(missing)"), r % 23 ? std::string(r % 23, 'x') : "(missing)");
    }
  }
}

// Quoted labels and fields over several megabytes, as R's write.csv writes them: the records
// are the lines unless a quoted field holds a line end, which the parse must notice wherever
// the records are cut into pieces; the file and the same text in memory read alike.
TEST_F(CsvFile, QuotedRecordsFoundWhetherOrNotTheirFieldsBreakLines) {
  const int rows = 100000;
  // A broken label holds the file's own line end, and its second line reads as a record.
  const auto label = [](int r, bool breaks, const std::string& end) {
    std::string text = std::string(1, 'r') += std::to_string(r);
    if (breaks && r % 9973 == 17) ((text += end) += "r") += std::to_string(r) + ",1,\"x\"";
    return text;
  };
  for (const std::string end : {"\n", "\r\n"}) {
    for (const bool breaks : {false, true}) {
      std::string text = "\"id\",\"f\",\"s\"" + end;
      for (int r = 0; r < rows; ++r) {
        std::string raw = label(r, breaks, end);
        for (std::size_t at = 0; (at = raw.find('"', at)) != std::string::npos; at += 2) raw.insert(at, 1, '"');
        ((((((text += '"') += raw) += "\",") += std::to_string(r)) += ".5,\"") += std::string(r % 5, ',')) += '"';
        text += end;
      }
      write_file(path("quoted.csv"), text);
      const Table t = read_csv(path("quoted.csv"), {',', true});
      EXPECT_TRUE(same_table(t, parse_csv(text, {',', true})));
      ASSERT_EQ(t.n_rows(), static_cast<std::size_t>(rows)) << breaks;
      for (int r : {0, 17, 9990, 9991, 77777, rows - 1}) {
        EXPECT_EQ(t.index[r], label(r, breaks, end));
        EXPECT_EQ(t.column("f").floats[r], r + 0.5);
        EXPECT_EQ(t.column("s").texts[r].value_or("(missing)"), r % 5 ? std::string(r % 5, ',') : "(missing)");
      }
    }
  }
}

// The header and first record are looked for in a first piece of the file that is grown until
// they are whole: a field longer than that piece, plain or quoted across lines. The first
// record's length tells that the header names no index, so a record cut short would mislead.
TEST_F(CsvFile, FirstRecordLongerThanTheFirstLook) {
  const std::string long_text(3 << 20, 'a');
  std::string quoted_lines;
  for (int k = 0; k < 100000; ++k) ((quoted_lines += "line ") += std::to_string(k)) += '\n';
  struct Case {
    std::string field, value;
  };
  for (const Case& c : {Case{long_text, long_text}, Case{(('"' + quoted_lines) += '"'), quoted_lines}}) {
    std::string text = "v\tn\nx\t";
    (text += c.field) += "\t1\ny\tb\t2\n";
    write_file(path("long.txt"), text);
    const Table t = read_csv(path("long.txt"), {'\t', true});
    ASSERT_EQ(t.n_rows(), 2u);
    EXPECT_EQ(t.column("v").texts[0], c.value);
    EXPECT_EQ(t.column("n").ints, (std::vector<std::int64_t>{1, 2}));
  }
}

// Label columns keep the text written: sample IDs of digits with leading zeros, a column whose
// IDs are all digits, markers and spellings of bools; only an empty field is missing. The other
// columns are typed as ever, and a name that is no column is passed over. Plain and quoted
// texts, from a file and in memory, alike.
TEST_F(CsvFile, LabelColumnsKeepTheTextWritten) {
  const CsvOptions plain{.sep = '\t', .index_col = false, .label_columns = {"Sample", "Code", "Group", "Absent"}};
  const CsvOptions quoted{.sep = ',', .index_col = false, .label_columns = plain.label_columns};
  const struct {
    const char* name;
    CsvOptions options;
    std::string text;
  } cases[] = {
      {"plain.txt", plain,
       "Sample\tCode\tGroup\tValue\tCount\n01005\t123\t01\t1.5\t7\n00017\t0456\tNA\t2\t8\n120\t789\t\t3\t9\n"
       "S-4\t1e3\tTrue\t4\t10\n"},
      {"quoted.csv", quoted,
       "\"Sample\",\"Code\",\"Group\",\"Value\",\"Count\"\n\"01005\",\"123\",\"01\",1.5,7\n\"00017\",\"0456\",\"NA\",2,8\n"
       "\"120\",\"789\",\"\",3,9\n\"S-4\",\"1e3\",\"True\",4,10\n"},
  };
  using Texts = std::vector<std::optional<std::string>>;
  for (const auto& c : cases) {
    write_file(path(c.name), c.text);
    for (const Table& t : {read_csv(path(c.name), c.options), parse_csv(c.text, c.options)}) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(t.column("Sample").texts, (Texts{"01005", "00017", "120", "S-4"}));
      EXPECT_EQ(t.column("Code").texts, (Texts{"123", "0456", "789", "1e3"}));
      EXPECT_EQ(t.column("Group").texts, (Texts{"01", "NA", std::nullopt, "True"}));
      EXPECT_EQ(t.column("Value").floats, (std::vector<double>{1.5, 2, 3, 4}));
      EXPECT_EQ(t.column("Count").ints, (std::vector<std::int64_t>{7, 8, 9, 10}));
    }
    // Without label columns the same file reads typed, as pandas reads it.
    CsvOptions typed = c.options;
    typed.label_columns.clear();
    EXPECT_EQ(read_csv(path(c.name), typed).column("Code").type, ColumnType::Float) << c.name;
  }
}

}  // namespace
}  // namespace kalvora
