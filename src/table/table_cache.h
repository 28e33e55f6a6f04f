#pragma once
// One cache of parsed tables per process. A table is kept under its path, the read options that
// shape it, and the file's version (size, modification and change times in nanoseconds, inode,
// device): the file is looked at on every request (one stat) and read again whenever it changed.
// The cache is bounded by the estimated memory of its tables; the least recently used go first.
// Tables are handed out shared, so one in use stays valid after it leaves the cache. Thread-safe;
// several requests for the same file that is not yet kept read it once, the others waiting for it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "table/read_csv.h"
#include "table/read_xlsx.h"
#include "table/stamped_cache.h"
#include "table/table.h"
#include "table/table_file.h"

namespace kalvora {

class TableCache {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{3} << 29;  // 1.5 GB

  // The process's cache, with kDefaultBudget until set_budget() is called (at start, from the
  // program's setting).
  static TableCache& global();

  explicit TableCache(std::size_t budget_bytes = kDefaultBudget) : cache_(budget_bytes) {}
  TableCache(const TableCache&) = delete;
  TableCache& operator=(const TableCache&) = delete;

  // read_csv() through the cache; `renamed` gets the renamed header cells whether the table
  // was read now or before. Throws TableReadError as read_csv() does.
  std::shared_ptr<const Table> csv(const std::string& path, const CsvOptions& options = {},
                                   std::vector<RenamedColumn>* renamed = nullptr);
  // read_xlsx() through the cache.
  std::shared_ptr<const Table> xlsx(const std::string& path, const XlsxOptions& options = {});

  // Keeps a table just written to `path` (with `version`, taken from the written file once in
  // place) as what read_csv(path, {sep, with_index}) gives, so the next read parses nothing. Only
  // a table sure to read back exactly as written is kept (reads_back_exactly()); returns whether
  // it was.
  bool put_written(const std::string& path, const FileVersion& version, std::shared_ptr<const Table> table,
                   bool with_index, char sep);

  // Evicts down to the new budget.
  void set_budget(std::size_t bytes) { cache_.set_budget(bytes); }
  std::size_t budget() const { return cache_.budget(); }
  std::size_t bytes() const { return cache_.bytes(); }    // estimated memory of the tables kept
  std::size_t size() const { return cache_.size(); }      // tables kept
  std::uint64_t reads() const { return cache_.reads(); }  // files parsed through the cache so far
  void clear() { cache_.clear(); }

 private:
  struct Loaded {
    std::shared_ptr<const Table> table;
    std::vector<RenamedColumn> renamed;
  };

  Loaded get(const std::string& key, const std::string& path, const std::function<Loaded()>& read);

  StampedCache<Loaded> cache_;
};

// Whether reading the text write_table(table, path, with_index, sep) writes gives back this
// very table: the index kept, every column float or int with at least one row, column names
// unique, not empty and unlike the index name (none renamed on reading), an index name that is
// absent or not empty, and a TAB or comma separator.
bool reads_back_exactly(const Table& table, bool with_index, char sep);

// Estimated memory a table holds: its vectors and strings with their heap storage.
std::size_t table_bytes(const Table& table);

}  // namespace kalvora
