/*
 * Sends CSV and XLSX reads through one StampedCache of Loaded values. Each value is keyed by a
 * string that joins the format, the read options that shape the table, and the path, and each
 * table is sized for the budget by walking its vectors and strings. get() takes the file's version
 * before the lookup, so a missing or non-regular file throws before any read, and the read itself
 * runs inside TBB isolation. put_written seeds the cache under the key csv() builds when there are
 * no label columns, but only for tables that reads_back_exactly accepts.
 */
#include "table/table_cache.h"

#include <tbb/task_arena.h>

#include <unordered_set>

namespace kalvora {

namespace {

// A column name holds no NUL byte (a file holding one is refused), so the key tells every set of
// label columns apart.
std::string csv_key(const std::string& path, char sep, bool index_col, const std::vector<std::string>& labels = {}) {
  // NUL separators and the label count written before the labels keep different option sets from
  // sharing a key; the path comes last. Example: sep ',', index on and labels {"a"} give "csv",
  // NUL, ",", "1", "1", NUL, "a", NUL, then the path.
  std::string key = "csv";
  key += '\0';
  key += sep;
  key += index_col ? '1' : '0';
  key += std::to_string(labels.size());
  key += '\0';
  for (const std::string& label : labels) (key += label) += '\0';
  return key += path;
}

// The index flag is always the single character before the second NUL, so the header row number
// just before it is read without ambiguity.
std::string xlsx_key(const std::string& path, const XlsxOptions& options) {
  std::string key = "xlsx";
  key += '\0';
  key += options.sheet ? "sheet " + *options.sheet : std::string("first sheet");
  key += '\0';
  key += std::to_string(options.header_row);
  key += options.index_col ? '1' : '0';
  key += '\0';
  return key += path;
}

// Counts the vector's whole capacity of string objects, plus each string's heap storage.
std::size_t strings_bytes(const std::vector<std::string>& strings) {
  std::size_t n = strings.capacity() * sizeof(std::string);
  for (const auto& s : strings) n += string_heap_bytes(s);
  return n;
}

// All four vectors are counted, not only the one matching the type, since any of them may hold
// capacity.
std::size_t column_bytes(const Column& c) {
  std::size_t n = c.floats.capacity() * sizeof(double) + c.ints.capacity() * sizeof(std::int64_t) +
                  c.bools.capacity() + c.texts.capacity() * sizeof(std::optional<std::string>);
  for (const auto& text : c.texts)
    if (text) n += string_heap_bytes(*text);
  return n;
}

}  // namespace

std::size_t table_bytes(const Table& table) {
  std::size_t n = sizeof(Table) + (table.index_name ? string_heap_bytes(*table.index_name) : 0) + strings_bytes(table.index) +
                  strings_bytes(table.columns) + table.data.capacity() * sizeof(Column);
  for (const Column& c : table.data) n += column_bytes(c);
  return n;
}

bool reads_back_exactly(const Table& table, bool with_index, char sep) {
  if (!with_index || (sep != '\t' && sep != ',') || table.n_rows() == 0 || table.n_cols() == 0) return false;
  // An empty index name reads back as none; a byte-order mark opening the header is dropped.
  if (table.index_name && (table.index_name->empty() || table.index_name->starts_with("\xEF\xBB\xBF"))) return false;
  std::unordered_set<std::string_view> names;
  // The index name is seeded into the set, so a column named like the index, or a repeated column
  // name, fails the insert. The views point into the table, which outlives the set.
  if (table.index_name) names.insert(*table.index_name);
  for (std::size_t c = 0; c < table.n_cols(); ++c) {
    const Column& column = table.data[c];
    if (column.type != ColumnType::Float && column.type != ColumnType::Int) return false;
    if (column.size() != table.n_rows()) return false;
    if (table.columns[c].empty() || !names.insert(table.columns[c]).second) return false;
  }
  return true;
}

TableCache& TableCache::global() {
  static TableCache cache;
  return cache;
}

std::shared_ptr<const Table> TableCache::csv(const std::string& path, const CsvOptions& options,
                                             std::vector<RenamedColumn>* renamed) {
  // The renamed list is stored with the table, so a later cache hit still hands it back.
  Loaded loaded = get(csv_key(path, options.sep, options.index_col, options.label_columns), path, [&] {
    Loaded out;
    out.table = std::make_shared<const Table>(read_csv(path, options, &out.renamed));
    return out;
  });
  // Moving out is fine because get() returns a copy of what the cache keeps.
  if (renamed) *renamed = std::move(loaded.renamed);
  return std::move(loaded.table);
}

std::shared_ptr<const Table> TableCache::xlsx(const std::string& path, const XlsxOptions& options) {
  const auto read = [&] { return Loaded{std::make_shared<const Table>(read_xlsx(path, options)), {}}; };
  return get(xlsx_key(path, options), path, read).table;
}

TableCache::Loaded TableCache::get(const std::string& key, const std::string& path,
                                   const std::function<Loaded()>& read) {
  // Isolated, so that while this thread waits for the read's own parallel work it takes up no
  // outer task that could ask for this very file and wait on itself.
  const auto isolated = [&] { return tbb::this_task_arena::isolate(read); };
  const auto bytes_of = [](const Loaded& loaded) { return table_bytes(*loaded.table); };
  // regular_file_version throws TableReadError for a missing or non-regular path; the version it
  // returns is what a kept entry must match.
  return cache_.get(key, path, regular_file_version(path), isolated, bytes_of);
}

bool TableCache::put_written(const std::string& path, const FileVersion& version, std::shared_ptr<const Table> table,
                             bool with_index, char sep) {
  if (!table || !reads_back_exactly(*table, with_index, sep)) return false;
  const std::size_t bytes = table_bytes(*table);
  // Empty label columns match the key csv() builds for the same sep and index_col with no label
  // columns.
  return cache_.put(csv_key(path, sep, with_index), version, Loaded{std::move(table), {}}, bytes);
}

}  // namespace kalvora
