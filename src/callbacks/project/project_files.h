#pragma once
// The file operations behind the project layer: confinement of paths to the output root,
// checks of what a file is, and table reads and writes through the process's table cache.
// Only project.cpp and the runs' folder replacement use them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "table/keyed_rows.h"
#include "table/read_csv.h"
#include "table/table.h"
#include "table/table_file.h"
#include "table/write_table.h"

namespace kalvora::callbacks {

// `path` resolved (symbolic links included, whatever of it exists) when it lies strictly
// inside `root` (resolved likewise); nothing otherwise.
std::optional<std::string> confined_path(const std::string& path, const std::string& root);

// A path a result table lists, confined as confined_path() does. A path outside `root` (the
// place a copied or moved project was written in) is taken as the file of its last component
// in `folder`, the listing table's own folder: never "." or "..", and the file must exist and
// lie inside `root` once resolved (a link there to elsewhere is not followed out). Nothing when
// neither holds.
std::optional<std::string> listed_path(const std::string& path, const std::string& folder, const std::string& root);

// A name (a library's, a term's) as a file name: letters, digits and "-_.+" kept, every other
// byte "%XX" (its hex value), a leading "." too; so no name can leave a folder, hide in it or
// meet another. name_of_file() takes it back (nothing for a name of another form).
std::string file_name_of(std::string_view name);
std::optional<std::string> name_of_file(std::string_view file_name);

// Whether `path` names a regular file (after following symbolic links).
bool is_file(const std::string& path);

// Why `path` cannot be read as an input file ("does not exist", "is not a regular file",
// "cannot be read"), or nothing when it can.
std::optional<std::string> unreadable(const std::string& path);

// A table of the project: a data table (by suffix, first column as row labels) or a result
// table (TAB-separated, no row labels), through the cache; `renamed` gets the header cells the
// reader renamed (a name met twice); the columns named in `label_columns` are read as the text
// written (see CsvOptions). DataError naming the file when it is missing, malformed or of a
// suffix the readers do not know.
std::shared_ptr<const Table> read_project_table(const std::string& path, bool with_index,
                                                std::vector<RenamedColumn>* renamed = nullptr,
                                                const std::vector<std::string>& label_columns = {});

// The first row of a result table (TAB-separated, no row labels) whose first column,
// `key_column`, holds `key`, through the process's keyed-row lookups; DataError naming the file
// when it is missing or cannot be read.
KeyedRows::Lookup find_result_row(const std::string& path, std::string_view key_column, std::string_view key);

// One sheet of a workbook, its column names `header_row` rows down and no row labels, likewise.
std::shared_ptr<const Table> read_workbook_sheet(const std::string& path, const std::string& sheet, int header_row);

// Writes the table whole (temporary file renamed over the target) and tells the cache, as
// remember_written() does: by reference, a copy is kept when the table reads back exactly.
// DataError naming the path when the disk refuses it.
void write_project_table(const Table& table, const std::string& path, bool with_index);
void write_project_table(std::shared_ptr<const Table> table, const std::string& path, bool with_index);

// A table written whole beside `path` now and put in place by commit() (StagedTable), for one
// that must appear only after the results it goes with are in place. Its write calls the
// installed hook ("write <file name>") as every write of the project layer does. Either step the
// disk refuses is a DataError naming `path`, `path` untouched: the write's says the results were
// not replaced (not_replaced, result_folder.h); the commit's is the reason alone ("Cannot write
// <path>: ..."), since only the caller knows what became of the results it goes with. Dropped
// without commit(), it leaves nothing.
class StagedProjectTable {
 public:
  StagedProjectTable(const Table& table, const std::string& path, bool with_index);
  void commit();

 private:
  std::optional<StagedTable> staged_;
};

// Tells the cache that `path` now holds `table`, just written.
void remember_written(std::shared_ptr<const Table> table, const std::string& path, bool with_index);

// DataError naming `file` when a sample ID occurs twice, or when the table has no rows and
// `rows_required`.
void check_samples(const Table& table, const std::string& file, bool rows_required);

}  // namespace kalvora::callbacks
