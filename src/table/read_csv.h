#pragma once
// Reading delimited text tables the way pandas 1.5 read_csv does with its default options,
// except that row labels and column names are always kept as the text that was written.

#include <stdexcept>
#include <string>
#include <string_view>

#include "errors/errors.h"
#include "table/table.h"

namespace kalvora {

// A file that cannot be read as a table (bad shape, unterminated quote, no header, I/O).
struct TableReadError : DataError {
  using DataError::DataError;
};

struct CsvOptions {
  char sep = ',';
  // The first column gives the row labels and the header cell above it the index name
  // (pandas index_col=0); otherwise every field is a column and rows are labelled "0".."n-1".
  bool index_col = true;
};

// Throws TableReadError for a missing/unreadable file or malformed content.
Table read_csv(const std::string& path, const CsvOptions& options = {});
Table parse_csv(std::string_view text, const CsvOptions& options = {});

// pandas' default missing-value markers ("", "NA", "nan", "#N/A", ...).
bool is_na_marker(std::string_view field);

}  // namespace kalvora
