/*
 * Locates the files of the reference-data folder and reads the protein annotation table and one
 * sheet of the glycosite workbook through the project's table reads. Each read first asks
 * unreadable(), so a missing or unreadable file is reported with the folder it was looked for in.
 * Then the table's required columns are checked, and any problem becomes a DataError built by
 * reference_error().
 */
#include "callbacks/project/reference_data.h"

#include <filesystem>

#include "callbacks/project/project_files.h"
#include "errors/errors.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

// The file's own problem, said with where it was looked for, so the fix (another
// --database-dir, a file put in place) is plain.
DataError reference_error(std::string_view what, std::string_view file, const std::string& folder,
                          const std::string& problem) {
  // Reads as "The protein annotation table protein.txt in the reference-data folder /ref does not
  // exist"; `file` is the bare name, not the joined path.
  return DataError(std::string(what) + " " + std::string(file) + " in the reference-data folder " + folder + " " +
                   problem);
}

void require_columns(const Table& table, std::initializer_list<std::string_view> names, std::string_view what,
                     std::string_view file, const std::string& folder) {
  // Stops at the first missing name, so one error names one column.
  for (std::string_view name : names)
    if (!table.find_column(name))
      throw reference_error(what, file, folder, "has no column " + py_repr_text(name));
}

}  // namespace

std::string ReferenceData::path(std::string_view file) const {
  // An empty folder leaves the bare file name, taken relative to the working directory.
  return folder_.empty() ? std::string(file) : folder_ + "/" + std::string(file);
}

std::shared_ptr<const Table> ReferenceData::proteins() const {
  static constexpr std::string_view what = "The protein annotation table";
  const std::string file = path(protein_table_file);
  if (auto problem = unreadable(file)) throw reference_error(what, protein_table_file, folder_, *problem);
  // Read without row labels, so the file is TAB-separated whatever its suffix.
  auto table = read_project_table(file, false);
  require_columns(*table, {"Gene names"}, what, protein_table_file, folder_);
  // Either name already present among the table's columns is refused.
  for (std::string_view own : {"Gene", "UniProt"})
    if (table->find_column(own))
      throw reference_error(what, protein_table_file, folder_,
                            "has a column " + py_repr_text(own) + ", a name the annotation table gives its own column");
  return table;
}

std::shared_ptr<const Table> ReferenceData::glycosites() const {
  static constexpr std::string_view what = "The glycosite workbook";
  const std::string file = path(glycosite_workbook_file);
  if (auto problem = unreadable(file)) {
    // The published workbook is not ours to ship, so a folder without it is the usual case: the
    // message says where it goes.
    std::error_code error;
    // The hint is added only when the file is absent, not when it exists but is unreadable or not
    // a regular file.
    if (!std::filesystem::exists(file, error))
      *problem += ". The glycosite workbook does not come with Kalvora: put it in that folder under that name, or "
                  "serve with --database-dir naming a copy of that folder that holds it.";
    throw reference_error(what, glycosite_workbook_file, folder_, *problem);
  }
  // Errors of the sheet read itself, such as a missing sheet, come from read_workbook_sheet()
  // naming the path, not from reference_error().
  auto table = read_workbook_sheet(file, std::string(glycosite_sheet), 1);
  require_columns(*table, {"Gene names", "Glycosite-containing peptides"}, what, glycosite_workbook_file, folder_);
  return table;
}

}  // namespace kalvora::callbacks
