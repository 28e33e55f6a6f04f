/*
 * Reads a data table with a reader picked from the file suffix, strips the "Pairs" column from
 * sample-information tables, and empties a folder of its files.
 */
#include "callbacks/project/data_tables.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "callbacks/project/my_path.h"
#include "table/read_csv.h"
#include "table/read_xlsx.h"

namespace kalvora::callbacks {

std::optional<Table> standard_read_expression_file(const std::string& path) {
  const std::string ext = path_full_split(path).ext;
  if (ext == ".xlsx") return read_xlsx(path);
  if (ext == ".txt" || ext == ".tsv") return read_csv(path, {'\t', true});
  if (ext == ".csv") return read_csv(path, {',', true});
  // Callers that need a table turn this nullopt into their own error, as read_info_file does.
  return std::nullopt;
}

Table read_info_file(const std::string& path) {
  auto table = standard_read_expression_file(path);
  if (!table) throw std::runtime_error("cannot read " + path + ": not a .xlsx, .txt, .tsv or .csv file");
  return phenotype_columns(*table);
}

Table phenotype_columns(const Table& info) {
  std::vector<std::string> keep;
  for (const auto& name : info.columns)
    if (name != "Pairs") keep.push_back(name);
  return info.select_columns(keep);
}

void delete_files_in_dir(const std::string& my_dir) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(my_dir)) {
    // std::filesystem::remove would quietly take an empty sub-folder too; only files go.
    std::error_code ec;
    // An error from either query counts as false. A link to a folder is not followed, so
    // fs::remove below takes the link itself.
    if (entry.is_directory(ec) && !entry.is_symlink(ec))
      throw fs::filesystem_error("is a folder, not a file", entry.path(),
                                 std::make_error_code(std::errc::is_a_directory));
    // The throwing overload: a file that cannot be removed stops the loop.
    fs::remove(entry.path());
  }
}

}  // namespace kalvora::callbacks
