/*
 * Reads the feature-sets table. get_feature_sets lists one dropdown option per row of a source,
 * keyed "Module@Label". get_features_from_sets turns such a key back into that row's feature
 * names. Both find the four required columns through set_columns, which throws DataError naming
 * the table and the missing column.
 */
#include "callbacks/feature_sets.h"

#include <fmt/format.h>

#include "errors/errors.h"

namespace kalvora::callbacks {

namespace {

// The four columns every reader of the table relies on.
struct SetColumns {
  // These are references into the table's columns, valid only while that table lives; callers keep
  // it alive by holding its shared pointer for as long as they use them.
  const Column& module;
  const Column& source;
  const Column& label;
  const Column& features;
};

const Column& column_of(const Table& table, const char* name, const std::string& path) {
  const auto col = table.find_column(name);
  if (!col) throw DataError(fmt::format("The feature-sets table {} has no column \"{}\".", path, name));
  return table.data[*col];
}

SetColumns set_columns(const Table& table, const std::string& path) {
  return {column_of(table, "Module", path), column_of(table, "Source", path), column_of(table, "Label", path),
          column_of(table, "Features", path)};
}

// A cell compared as the text it holds; a missing cell equals nothing.
bool holds(const Column& column, std::size_t row, std::string_view text) {
  return !column.missing(row) && column.text(row) == text;
}

// Splits at every ";" and keeps empty pieces: "a;;b" gives "a", "", "b", and an empty cell gives
// one empty name.
std::vector<std::string> split_names(const std::string& cell) {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = cell.find(';', start);
    names.push_back(cell.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return names;
    start = end + 1;
  }
}

}  // namespace

OptionList get_feature_sets(const Project& project, const std::optional<std::string>& table_path,
                            const std::string& source) {
  OptionList list;
  if (!table_path) return list;
  const auto table = project.result(*table_path);
  const SetColumns sets = set_columns(*table, *table_path);
  for (std::size_t row = 0; row < table->n_rows(); ++row)
    if (holds(sets.source, row, source))
      list.options.push_back(option_of(sets.module.text(row) + "@" + sets.label.text(row)));
  // The first matching row's key is preselected; when no row has the source, the value stays
  // unset.
  if (!list.options.empty()) list.value = list.options.front()["value"];
  return list;
}

std::vector<std::string> get_features_from_sets(const Project& project, const std::optional<std::string>& table_path,
                                                const std::string& source, const std::optional<std::string>& key,
                                                std::string_view control) {
  if (!table_path || !key) return {};
  const std::size_t at = key->find('@');
  // A key without "@" names no set and yields no features, not an error.
  if (at == std::string::npos) return {};
  if (key->find('@', at + 1) != std::string::npos)
    throw InputError(fmt::format("{} is no feature set: a key holds one \"@\" ({}).", *key, control));
  // The key is split at its only "@", so the module is everything before it and the label
  // everything after.
  const std::string module = key->substr(0, at), label = key->substr(at + 1);
  const auto table = project.result(*table_path);
  const SetColumns sets = set_columns(*table, *table_path);
  // The first row matching source, module and label wins, and any later duplicate rows are never
  // read.
  for (std::size_t row = 0; row < table->n_rows(); ++row) {
    if (!holds(sets.source, row, source) || !holds(sets.module, row, module) || !holds(sets.label, row, label))
      continue;
    // A matching row with an empty features cell gives an empty list, the same as when no row
    // matches.
    if (sets.features.missing(row)) return {};
    return split_names(sets.features.text(row));
  }
  return {};
}

}  // namespace kalvora::callbacks
