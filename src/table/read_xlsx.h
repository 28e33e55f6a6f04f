#pragma once
// Reading one sheet of an .xlsx workbook into a table, as pandas read_excel (openpyxl) does:
// first row of the sheet (after `header_row` skipped rows) as column names, typed columns.

#include <optional>
#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora {

struct XlsxOptions {
  // The sheet to read; the first sheet in workbook order when absent.
  std::optional<std::string> sheet;
  // Number of sheet rows above the header row (pandas header=N).
  int header_row = 0;
  // The first column gives the row labels (pandas index_col=0).
  bool index_col = true;
};

// Throws TableReadError (table/read_csv.h) for a missing file, a broken workbook or an
// unknown sheet name.
Table read_xlsx(const std::string& path, const XlsxOptions& options = {});

// Sheet names in workbook order.
std::vector<std::string> xlsx_sheet_names(const std::string& path);

}  // namespace kalvora
