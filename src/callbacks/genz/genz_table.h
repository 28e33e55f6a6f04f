#pragma once
// The glycosylation-enzyme table: a differential table narrowed to the enzyme genes of the
// reference workbook, each with the stage of the pathway its enzyme acts in.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::callbacks {

inline constexpr const char* enzyme_workbook_name = "glycosylation_enzymes_20210826.xlsx";

// The workbook's sheet "steps": its genes in sheet order and each gene's stage (a later row
// for a gene replaces an earlier one; an empty STAGE cell gives no stage).
struct EnzymeStages {
  std::vector<std::string> genes;
  std::map<std::string, std::optional<std::string>> stage;
};

// The enzyme workbook in the reference-data folder (`--database-dir`, the installed database/
// by default), never the working folder.
std::string enzyme_workbook_path();
// Reads it. DataError naming the workbook when it is missing, has no sheet "steps" or no
// GENE or STAGE column.
EnzymeStages enzyme_stages();

// The rows of the differential table at `diff_path` whose label is an enzyme gene (exact
// text), in table order, duplicates kept, with every column followed by a last text column
// "Stage": the gene's stage, missing when its STAGE cell is empty. DataError for a missing or
// malformed table or a suffix the table reader does not know (.xlsx, .txt, .tsv, .csv).
Table get_genz_from_diff(const std::string& diff_path);

}  // namespace kalvora::callbacks
