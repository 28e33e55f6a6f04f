#pragma once
// One row of a large delimited table, found by the text of its first field without parsing the
// table: the file's records are indexed by their first field once per version of the file (one
// pass that splits lines and converts nothing), and then only the record asked for is read and
// split. For a figure that draws one row of a table of many long rows (a ROC curve of one
// feature among tens of thousands).

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "table/table_file.h"

namespace kalvora {

struct KeyedRow {
  std::vector<std::string> header;  // the column names as written
  // One per column, the text a full read gives for it in a text column: the field as written
  // (quotes undone), "nan" for a missing-value marker.
  std::vector<std::string> fields;

  // The field under the first column called `name`; nullptr when there is none.
  const std::string* field(std::string_view name) const;
};

class KeyedRows {
 public:
  enum class Outcome {
    Found,   // `row` holds the first record whose first field is the key
    Absent,  // no record has it
    Unsure,  // a full read could tell otherwise (see find()): read the table whole
  };
  struct Lookup {
    Outcome outcome = Outcome::Unsure;
    KeyedRow row;
  };

  // The process's lookups, which keep the indexes of the last few files.
  static KeyedRows& global();
  explicit KeyedRows(std::size_t files_kept = 4) : files_kept_(files_kept) {}

  // The first record whose first field reads `key` in the table at `path` (records separated
  // as read_csv separates them, the first line the header), when the header's first column is
  // `key_column`. Unsure, whatever the key, when a full read of the file could give another
  // answer: the first column would not read as text (all its fields are numbers or missing),
  // the first record carries one field more than the header (row labels), or the file holds a
  // NUL byte; and when the key is a missing-value marker or the row found has another number
  // of fields than the header. Throws TableReadError naming the path when the file cannot be
  // opened, or a quoted field runs to its end.
  Lookup find(const std::string& path, char sep, std::string_view key_column, std::string_view key);

  std::uint64_t scans() const;  // files indexed so far

 private:
  struct Index;
  std::shared_ptr<const Index> index_of(const std::string& path, char sep, const FileVersion& version);

  mutable std::mutex mutex_;
  std::size_t files_kept_;
  std::uint64_t scans_ = 0;
  std::unordered_map<std::string, std::shared_ptr<const Index>> indexes_;  // by separator and path
  std::list<std::string> recent_;  // keys of indexes_, most recently used first
};

}  // namespace kalvora
