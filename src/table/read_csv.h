#pragma once
// Reading delimited text tables the way pandas 1.5 read_csv does with its default options,
// except that row labels and column names are always kept as the text that was written.

#include <string>
#include <string_view>
#include <vector>

#include "table/column_names.h"
#include "table/table.h"
#include "table/table_error.h"

namespace kalvora {

struct CsvOptions {
  char sep = ',';
  // The first column gives the row labels and the header cell above it the index name
  // (pandas index_col=0); otherwise every field is a column and rows are labelled "0".."n-1".
  bool index_col = true;
  // Columns that hold labels (sample IDs, feature names, groups): each field is kept as the text
  // written, however it looks ("01005", "7", "NA", "True"), and only an empty field is missing,
  // the way a writer writes a missing text. A name that is no column is passed over.
  std::vector<std::string> label_columns = {};
};

// Throws TableReadError naming the file when it is missing, not a regular file (a FIFO,
// socket, device or folder is refused before anything could block), holds NUL bytes, or is
// malformed. `renamed`, when given, receives the header cells that were renamed because their
// name was taken ("A" -> "A.1"), so that a caller can report them.
Table read_csv(const std::string& path, const CsvOptions& options = {},
               std::vector<RenamedColumn>* renamed = nullptr);
// The same for a text in memory (a text holding NUL bytes is refused too).
Table parse_csv(std::string_view text, const CsvOptions& options = {},
                std::vector<RenamedColumn>* renamed = nullptr);

// pandas' default missing-value markers ("", "NA", "nan", "#N/A", ...).
bool is_na_marker(std::string_view field);

}  // namespace kalvora
