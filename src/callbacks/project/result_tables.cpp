/*
 * Pairs each table form with its reader and writer: summary tables travel without a row-label
 * column, expression tables with one, and reading defers to the standard expression reader.
 */
#include "callbacks/project/result_tables.h"

#include "callbacks/project/data_tables.h"
#include "table/read_csv.h"
#include "table/write_table.h"

namespace kalvora::callbacks {

Table read_result_path(const std::string& path) {
  // Turning the index column off matches save_result_path, which writes no row labels, so the
  // first data column is not taken as labels.
  return read_csv(path, CsvOptions{.sep = '\t', .index_col = false});
}

void save_result_path(const std::string& path, const Table& df) {
  write_table(df, path, /*with_index=*/false);
}

void save_expr_path(const std::string& path, const Table& df) {
  write_table(df, path, /*with_index=*/true);
}

std::optional<Table> read_expr_path(const std::string& path) {
  return standard_read_expression_file(path);
}

}  // namespace kalvora::callbacks
