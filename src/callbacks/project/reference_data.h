#pragma once
// The reference-data folder (`kalvora --database-dir`): the one place that names its files and
// reads them. They are read by every call that needs them, through the project's table reads,
// and never written.

#include <memory>
#include <string>
#include <string_view>

#include "table/table.h"

namespace kalvora::callbacks {

inline constexpr std::string_view protein_table_file = "protein.txt";
inline constexpr std::string_view glycosite_workbook_file = "brennic_human_2016.xlsx";
inline constexpr std::string_view glycosite_sheet = "Glycosite and glycoprotein DB";

class ReferenceData {
 public:
  explicit ReferenceData(std::string folder) : folder_(std::move(folder)) {}
  const std::string& folder() const { return folder_; }

  // The protein annotation table: TAB-separated, names in the first line, no row labels, with
  // at least the column "Gene names".
  std::shared_ptr<const Table> proteins() const;
  // The glycosite workbook's sheet, names in its second row (a title row above), with at least
  // the columns "Gene names" and "Glycosite-containing peptides".
  std::shared_ptr<const Table> glycosites() const;
  // Errors of both: DataError naming the file and the folder it is looked for in, when the file
  // is missing, cannot be read, has no such sheet or lacks a column. A missing workbook's error
  // also says how to put it in place, as the program does not come with one.

 private:
  std::string path(std::string_view file) const;
  std::string folder_;
};

}  // namespace kalvora::callbacks
