#pragma once
// Readers of the project's data tables (first column as row labels) and the folder emptier.

#include <optional>
#include <string>

#include "table/table.h"

namespace kalvora::callbacks {

// Picks the format by the exact, case-sensitive last suffix: ".xlsx" (first sheet), ".txt" and
// ".tsv" (TAB), ".csv" (comma). Any other suffix: nullopt. Read errors throw TableReadError.
std::optional<Table> standard_read_expression_file(const std::string& path);

// The table without its column "Pairs". Throws std::runtime_error for an unknown suffix.
Table read_info_file(const std::string& path);
// The phenotype columns of a sample-information table: every column but "Pairs".
Table phenotype_columns(const Table& info);

// Removes every entry of `my_dir` as a file; stops with std::filesystem::filesystem_error at
// the first entry that is a sub-folder or cannot be removed (earlier removals stay done).
void delete_files_in_dir(const std::string& my_dir);

}  // namespace kalvora::callbacks
