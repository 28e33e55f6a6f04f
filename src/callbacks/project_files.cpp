/*
 * Checks, reads and writes the project's table files, and turns every read failure into a
 * DataError that names the file. The two readers first run unreadable(), so a missing, non-regular
 * or unreadable file is reported before any parser runs; errors the parsers throw then pass
 * through naming(). confined_path() uses resolved() to compare absolute, weakly canonical paths
 * part by part. write_project_table() calls remember_written() only after the write succeeds, and
 * check_samples() rejects empty or duplicated sample lists.
 */
#include "callbacks/project_files.h"

#include <filesystem>
#include <unordered_set>

#include <unistd.h>

#include "callbacks/data_tables.h"
#include "callbacks/result_tables.h"
#include "errors/errors.h"
#include "table/pytext.h"
#include "table/read_xlsx.h"
#include "table/write_table.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {

namespace {

// Any error from either call gives an empty path, which confined_path() treats as no result.
fs::path resolved(const std::string& path) {
  std::error_code error;
  fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::path() : full;
}

// Read errors that do not say which file they are about get its name in front.
DataError naming(const std::string& path, const std::exception& e) {
  const std::string message = e.what();
  // A message that already contains the path is kept as it is, so the file is not named twice.
  if (message.find(path) != std::string::npos) return DataError(message);
  return DataError("cannot read " + path + ": " + message);
}

}  // namespace

std::optional<std::string> confined_path(const std::string& path, const std::string& root) {
  const fs::path full = resolved(path);
  const fs::path top = resolved(root);
  if (full.empty() || top.empty()) return std::nullopt;
  // The comparison is by path part, not by character: root "/data/p" does not contain
  // "/data/proj/x", because "p" and "proj" differ.
  auto [in_top, in_full] = std::mismatch(top.begin(), top.end(), full.begin(), full.end());
  // Every part of the root matched and something follows it (the root itself is no result).
  if (in_top != top.end() || in_full == full.end()) return std::nullopt;
  return full.string();
}

bool is_file(const std::string& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::optional<std::string> unreadable(const std::string& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  // When fs::status fails, the status it gives counts as not existing, so errors land here.
  if (!fs::exists(status)) return "does not exist";
  if (!fs::is_regular_file(status)) return "is not a regular file";
  // access() checks read permission for the process's real user.
  if (::access(path.c_str(), R_OK) != 0) return "cannot be read";
  return std::nullopt;
}

std::shared_ptr<const Table> read_project_table(const std::string& path, bool with_index) {
  if (auto problem = unreadable(path)) throw DataError(path + " " + *problem);
  try {
    // Without an index the file is read as a result table through read_result_path().
    if (!with_index) return std::make_shared<const Table>(read_result_path(path));
    auto table = standard_read_expression_file(path);
    if (!table) throw DataError(path + " is not a .xlsx, .txt, .tsv or .csv table");
    return std::make_shared<const Table>(std::move(*table));
  } catch (const DataError& e) {
    throw naming(path, e);
  } catch (const std::runtime_error& e) {
    throw naming(path, e);
  }
}

std::shared_ptr<const Table> read_workbook_sheet(const std::string& path, const std::string& sheet, int header_row) {
  if (auto problem = unreadable(path)) throw DataError(path + " " + *problem);
  try {
    return std::make_shared<const Table>(read_xlsx(path, {sheet, header_row, false}));
  } catch (const std::runtime_error& e) {
    throw naming(path, e);
  }
}

void write_project_table(const Table& table, const std::string& path, bool with_index) {
  try {
    write_table(table, path, with_index);
  } catch (const std::runtime_error& e) {
    throw DataError(e.what());
  }
  remember_written(table, path, with_index);
}

// Does nothing here.
void remember_written(const Table&, const std::string&, bool) {}

void check_samples(const Table& table, const std::string& file, bool rows_required) {
  if (rows_required && table.n_rows() == 0) throw DataError(file + " has a header but no rows (no samples)");
  // The views point into table.index, which outlives the loop. With index {"A","B","A"} the third
  // ID fails the insert and throws.
  std::unordered_set<std::string_view> seen;
  for (const std::string& id : table.index)
    if (!seen.insert(id).second) throw DataError(file + " lists the sample ID " + py_repr_text(id) + " twice");
}

}  // namespace kalvora::callbacks
