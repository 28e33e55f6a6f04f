#pragma once
// The phenotype-profiling section: phenotype choices, the value counts of one phenotype, the
// numeric phenotype table, the phenotype correlation table and its heatmap.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"
#include "table/table.h"

namespace kalvora::callbacks {

// Every column of the sample-information table ("Pairs" included); the default phenotype is
// selected when it is one of them, else the first column. A table without columns (or a file
// the readers do not read) gives no options and no value.
OptionList update_profile_phenotypes(const Project& project);

// Value -> count in the order values are first met; missing cells count under "NA". Values
// keep their kind (numbers stay numbers). Throws std::out_of_range for an unknown column.
std::vector<std::pair<Json, std::int64_t>> phenotype_value_counts(const Table& info,
                                                                  const std::string& phenotype);

// Bar chart of the value counts of one column, each bar labelled with its count when
// `add_number`.
Json value_counts_bar(const Table& info, const std::string& phenotype, bool add_number);

// value_counts_bar of the sample-information table's column `phenotype`; InputError when the
// table has no such column.
Json update_profile_distr(const Project& project, const std::string& phenotype, bool add_number = true);

// The path of "PhenotypeProfiling/<Meta base name>_numeric.txt", derived from the
// sample-information file. It and "_corr.txt" are computed again together, and replace their
// namesakes with the record of what they came from (project/derived_record.h), unless the
// record says the file is identical to the one they were derived from and no interrupted write
// left anything to clear. Whatever else the folder holds stays.
std::string update_numeric_phenotype_inter(const Project& project);

// The same for "PhenotypeProfiling/<Meta base name>_corr.txt".
std::string update_phenotype_corr_inter(const Project& project);

// Heatmap of a phenotype correlation table, its row labels on both axes, colours fixed to
// the range -1 to 1.
Json phenotype_corr_heatmap(const Table& corr);

// phenotype_corr_heatmap of the table at `corr_phenotype_path` (a path the project confined).
Json update_phenotype_corr_fig(const Project& project, const std::string& corr_phenotype_path);

}  // namespace kalvora::callbacks
