#pragma once
// Writing tables as delimited text the way pandas to_csv does: missing values empty, floats
// in Python's repr form, bools "True"/"False", minimal quoting, LF line ends. Rows are
// formatted by all cores (table/table_text.h) and written in order as they are ready.

#include <memory>
#include <string>

#include "table/table.h"

namespace kalvora {

class TableCache;

// The whole text of the table; the first header cell is the index name (empty when none).
std::string table_text(const Table& table, bool with_index = true, char sep = '\t');

// A name beside `path` no other writer of this process or another uses, for a file written
// whole and then renamed over `path`.
std::string temporary_name(const std::string& path);

// Writes to a temporary file in the same folder and renames it over `path`, so a reader never
// sees half a table. Throws std::runtime_error naming the path on failure (target untouched).
// StagedTable splits the two steps.
void write_table(const Table& table, const std::string& path, bool with_index = true, char sep = '\t');

// The same, then the table is handed to `cache` under the written file's key when it reads
// back exactly as written (TableCache::put_written), so the next read of the file parses
// nothing.
void write_table(std::shared_ptr<const Table> table, const std::string& path, TableCache& cache,
                 bool with_index = true, char sep = '\t');

// A table written whole beside `path` now and put in place by commit() later, so that it can
// appear after files written in between: until then `path` is untouched, and a staged table
// dropped without commit() (a failure in between) is removed. Both steps throw
// std::runtime_error naming `path` on failure, leaving it untouched.
class StagedTable {
 public:
  StagedTable(const Table& table, std::string path, bool with_index = true, char sep = '\t');
  StagedTable(StagedTable&& other) noexcept;
  StagedTable& operator=(StagedTable&&) = delete;
  ~StagedTable();
  void commit();

 private:
  std::string path_;
  std::string temporary_;  // empty once committed
};

}  // namespace kalvora
