/*
 * Resolves paths and keeps them inside an output root, turns any name into a file name and back,
 * checks that an input file can be read, and reads and writes project tables through the
 * process-wide TableCache. Each read first asks unreadable() for a reason to refuse, then asks the
 * cache, and turns the reader's errors into a DataError naming the file. Writes go through
 * write_whole(), which calls the installed step hook first. After a write, keep_written() gives
 * the table to the cache only when served_back() says a TAB-separated read of that suffix gives it
 * back.
 */
#include "callbacks/project/project_files.h"

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "callbacks/project/my_path.h"
#include "callbacks/project/result_folder.h"
#include "errors/errors.h"
#include "table/duplicate_labels.h"
#include "table/pytext.h"
#include "table/table_cache.h"
#include "table/table_file.h"
#include "table/write_table.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {

namespace {

// absolute() and weakly_canonical() share one error code; a failure reported there gives an empty
// path, which confined_path() takes as no result.
fs::path resolved(const std::string& path) {
  std::error_code error;
  fs::path full = fs::weakly_canonical(fs::absolute(path, error), error);
  return error ? fs::path() : full;
}

// The separator the readers use for a text table of this suffix; nothing for other suffixes.
std::optional<char> separator_of(const std::string& path) {
  // The suffix is compared exactly, so ".TSV" or ".CSV" gets no separator.
  const std::string ext = path_full_split(path).ext;
  if (ext == ".txt" || ext == ".tsv") return '\t';
  if (ext == ".csv") return ',';
  return std::nullopt;
}

// Read errors that do not say which file they are about get its name in front.
DataError naming(const std::string& path, const std::exception& e) {
  const std::string message = e.what();
  // A message that already holds the path is kept as it is, so the name is not said twice;
  // otherwise "bad header" for a.tsv becomes "cannot read a.tsv: bad header".
  if (message.find(path) != std::string::npos) return DataError(message);
  return DataError("cannot read " + path + ": " + message);
}

}  // namespace

std::optional<std::string> confined_path(const std::string& path, const std::string& root) {
  const fs::path full = resolved(path);
  const fs::path top = resolved(root);
  if (full.empty() || top.empty()) return std::nullopt;
  // Compares whole components, not characters, so a root of /out does not admit /output/x: the
  // second components "out" and "output" differ, and in_top stops short of top.end().
  auto [in_top, in_full] = std::mismatch(top.begin(), top.end(), full.begin(), full.end());
  // Every part of the root matched and something follows it (the root itself is no result).
  if (in_top != top.end() || in_full == full.end()) return std::nullopt;
  return full.string();
}

std::optional<std::string> listed_path(const std::string& path, const std::string& folder, const std::string& root) {
  // A path already inside root is returned as resolved, with no check that it exists; only the
  // fallback beside `folder` requires a regular file.
  if (auto inside = confined_path(path, root)) return inside;
  const fs::path name = fs::path(path).filename();
  // Only the last component is kept, so /elsewhere/run/a.tsv is looked for as folder/a.tsv; a path
  // ending in a separator has an empty name and is refused.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  auto beside = confined_path((fs::path(folder) / name).string(), root);
  // The candidate is confined again after resolution, so a link in `folder` that points outside
  // root gives nothing.
  if (!beside || !is_file(*beside)) return std::nullopt;
  return beside;
}

namespace {

bool kept_in_file_names(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '+';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Each byte is handled alone, so a multi-byte character becomes several "%XX" groups.
std::string file_name_of(std::string_view name) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // A "." is escaped only at the start, so the result never begins with a dot: ".a/b" becomes
    // "%2Ea%2Fb".
    if (kept_in_file_names(c) && !(i == 0 && c == '.')) {
      out.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      // The high and low four bits of the unsigned byte index the upper-case hex digits; a space
      // (0x20) becomes "%20".
      out += {'%', digits[byte >> 4], digits[byte & 15]};
    }
  }
  return out;
}

std::optional<std::string> name_of_file(std::string_view file_name) {
  std::string name;
  for (std::size_t i = 0; i < file_name.size(); ++i) {
    if (file_name[i] != '%') {
      if (!kept_in_file_names(file_name[i])) return std::nullopt;
      name.push_back(file_name[i]);
      continue;
    }
    // Two characters must follow the '%'; a trailing "%4" is refused. Lower-case hex gets -1 from
    // hex_value() and is refused too.
    if (i + 2 >= file_name.size()) return std::nullopt;
    const int high = hex_value(file_name[i + 1]), low = hex_value(file_name[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    name.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  // Encoding the decoded name must give the input back, so "%41" (written by file_name_of() as
  // "A") and a bare leading "." are refused. An empty input gives an empty name.
  if (file_name_of(name) != file_name) return std::nullopt;  // one spelling per name
  return name;
}

bool is_file(const std::string& path) {
  std::error_code error;
  // The error-code overload turns a failed status into false rather than an exception.
  return fs::is_regular_file(path, error);
}

std::optional<std::string> unreadable(const std::string& path) {
  std::error_code error;
  // status() follows symbolic links, so a link to a regular file passes. A failed status leaves a
  // type that exists() reports as absent, so the reason is "does not exist".
  const auto status = fs::status(path, error);
  if (!fs::exists(status)) return "does not exist";
  if (!fs::is_regular_file(status)) return "is not a regular file";
  if (::access(path.c_str(), R_OK) != 0) return "cannot be read";
  return std::nullopt;
}

std::shared_ptr<const Table> read_project_table(const std::string& path, bool with_index,
                                                std::vector<RenamedColumn>* renamed,
                                                const std::vector<std::string>& label_columns) {
  // Checked before the cache is asked, so the error gives which of the three reasons holds.
  if (auto problem = unreadable(path)) throw DataError(path + " " + *problem);
  TableCache& cache = TableCache::global();
  try {
    // Without row labels the file is always read TAB-separated, whatever its suffix; only with row
    // labels does the suffix choose the reader.
    if (!with_index) return cache.csv(path, {.sep = '\t', .index_col = false, .label_columns = label_columns}, renamed);
    // A workbook is read without `renamed` or `label_columns`.
    if (path_full_split(path).ext == ".xlsx") return cache.xlsx(path);
    const auto sep = separator_of(path);
    if (!sep) throw DataError(path + " is not a .xlsx, .txt, .tsv or .csv table");
    return cache.csv(path, {.sep = *sep, .index_col = true, .label_columns = label_columns}, renamed);
  } catch (const DataError& e) {
    throw naming(path, e);
  } catch (const std::runtime_error& e) {
    throw naming(path, e);
  }
}

KeyedRows::Lookup find_result_row(const std::string& path, std::string_view key_column, std::string_view key) {
  if (auto problem = unreadable(path)) throw DataError(path + " " + *problem);
  try {
    return KeyedRows::global().find(path, '\t', key_column, key);
  } catch (const std::runtime_error& e) {
    throw naming(path, e);
  }
}

std::shared_ptr<const Table> read_workbook_sheet(const std::string& path, const std::string& sheet, int header_row) {
  if (auto problem = unreadable(path)) throw DataError(path + " " + *problem);
  try {
    return TableCache::global().xlsx(path, {sheet, header_row, false});
  } catch (const std::runtime_error& e) {
    throw naming(path, e);
  }
}

namespace {

// Results are written TAB-separated: only a suffix read that way can serve them back.
bool served_back(const Table& table, const std::string& path, bool with_index) {
  // A .csv target is still written TAB-separated but never kept in the cache, since a read of that
  // suffix would split on commas.
  return separator_of(path) == '\t' && reads_back_exactly(table, with_index, '\t');
}

}  // namespace

namespace {

// Why a write of `path` failed, naming it.
std::string write_refusal(const std::exception& e, const std::string& path) {
  const std::string message = e.what();
  return message.find(path) != std::string::npos ? message : "cannot write " + path + ": " + message;
}

void write_whole(const Table& table, const std::string& path, bool with_index) {
  try {
    // The hook runs before anything is written, so a hook that throws stops the write with the
    // target untouched, and its exception leaves as a DataError like a failed write's.
    call_installed_hook("write " + fs::path(path).filename().string());
    write_table(table, path, with_index);
  } catch (const DataError&) {
    // A DataError already says what failed and is passed on unchanged.
    throw;
  } catch (const std::exception& e) {
    throw DataError(write_refusal(e, path));
  }
}

}  // namespace

namespace {

// The cache takes `table` as what `path` now holds; a file that cannot be looked at now is
// simply read again next time.
void keep_written(std::shared_ptr<const Table> table, const std::string& path, bool with_index) {
  try {
    // The file's version is taken after the write has finished, so the entry matches the bytes now
    // on disk.
    TableCache::global().put_written(path, regular_file_version(path), std::move(table), with_index, '\t');
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

void write_project_table(const Table& table, const std::string& path, bool with_index) {
  // Decided before writing, from the table and the suffix alone; the copy for the cache is made
  // only after write_whole() returned without throwing.
  const bool kept = served_back(table, path, with_index);
  write_whole(table, path, with_index);
  if (kept) keep_written(std::make_shared<const Table>(table), path, with_index);
}

void write_project_table(std::shared_ptr<const Table> table, const std::string& path, bool with_index) {
  // The shared table goes to the cache without a copy; remember_written() makes the same
  // served_back() check.
  write_whole(*table, path, with_index);
  remember_written(std::move(table), path, with_index);
}

StagedProjectTable::StagedProjectTable(const Table& table, const std::string& path, bool with_index) {
  try {
    call_installed_hook("write " + fs::path(path).filename().string());
    staged_.emplace(table, path, with_index);
  } catch (const std::exception& e) {
    // Unlike write_whole(), a DataError is caught here too and reworded, so every failure of this
    // step carries the "results were not replaced" ending.
    throw not_replaced(write_refusal(e, path));
  }
}

void StagedProjectTable::commit() {
  try {
    staged_->commit();
  } catch (const std::exception& e) {
    // The reason is only capitalised by refusal_text(), with no "not replaced" ending.
    throw DataError(refusal_text(e.what()));
  }
}

void remember_written(std::shared_ptr<const Table> table, const std::string& path, bool with_index) {
  // A null table is ignored.
  if (table && served_back(*table, path, with_index)) keep_written(std::move(table), path, with_index);
}

void check_samples(const Table& table, const std::string& file, bool rows_required) {
  // An empty table passes when rows are not required; duplicates are looked for among the row
  // labels, and only the first repeat is named.
  if (rows_required && table.n_rows() == 0) throw DataError(file + " has a header but no rows (no samples)");
  if (const auto id = first_duplicate(table.index))
    throw DataError(file + " lists the sample ID " + py_repr_text(*id) + " twice");
}

}  // namespace kalvora::callbacks
