#pragma once
// The two table forms that travel between analyses and handlers: the summary table (no row
// labels written) and the expression-table form (row labels as the first column).

#include <optional>
#include <string>

#include "table/table.h"

namespace kalvora::callbacks {

// A TAB-separated table with a header and no row-label column; rows are numbered from "0".
// Throws TableReadError for a missing or malformed file.
Table read_result_path(const std::string& path);
// Replaces `path` with `df` written TAB-separated without its row labels.
void save_result_path(const std::string& path, const Table& df);
// Replaces `path` with `df` written TAB-separated, row labels first (header: the index name).
void save_expr_path(const std::string& path, const Table& df);
// The table standard_read_expression_file reads (by suffix, first column as row labels);
// nullopt for a suffix that reader does not know.
std::optional<Table> read_expr_path(const std::string& path);

}  // namespace kalvora::callbacks
