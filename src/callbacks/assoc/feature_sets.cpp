/*
 * Defines the feature-sets table's text form: how a list of FeatureSet records becomes a
 * six-column table, and how rows are later found again by source and by a "module@label" key.
 * Features are stored as one ";"-joined cell, written by join_names and read back by split_names.
 * The lookup functions share SetColumns, which resolves the four required columns once per call
 * and reads missing cells as "". That is why a set written with no features comes back empty.
 */
#include "callbacks/assoc/feature_sets.h"

#include <algorithm>

#include "callbacks/project/input_stamps.h"
#include "errors/errors.h"

namespace kalvora::callbacks {

namespace {

// Column order of the written table; feature_sets_table fills `cells[c]` in this same order.
const char* const set_columns[] = {"Module", "Source", "Label", "Features", matrix_stamp_column, info_stamp_column};

// The four columns of a feature-sets table, each cell as text ("" for a missing one).
struct SetColumns {
  const Column& module;
  const Column& source;
  const Column& label;
  const Column& features;
  // Throws DataError naming `file` when the column is absent, so constructing SetColumns checks
  // all four columns at once.
  static const Column& named(const Table& table, const char* name, const std::string& file) {
    const auto col = table.find_column(name);
    if (!col) throw DataError(file + " has no column \"" + name + "\"");
    return table.data[*col];
  }
  SetColumns(const Table& table, const std::string& file)
      : module(named(table, "Module", file)),
        source(named(table, "Source", file)),
        label(named(table, "Label", file)),
        features(named(table, "Features", file)) {}
  // A missing cell reads as "", which is how an empty set or an empty module, source or label
  // compares in the lookups.
  static std::string text(const Column& column, std::size_t row) { return column.missing(row) ? "" : column.text(row); }
};

}  // namespace

// {"a","b","c"} gives "a;b;c"; an empty list gives "".
std::string join_names(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ";" : "") + names[i];
  return text;
}

std::vector<std::string> split_names(std::string_view joined) {
  std::vector<std::string> names;
  // `start <= size` also handles the piece after the last ";". Pieces of length zero are dropped,
  // so "a;;b;" gives {"a","b"} and "" gives an empty list.
  for (std::size_t start = 0; start <= joined.size();) {
    const std::size_t end = std::min(joined.find(';', start), joined.size());
    if (end > start) names.emplace_back(joined.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// No module or label contains "@", so feature_set_row can split the key at its first "@".
std::string feature_set_key(std::string_view module, std::string_view label) {
  return std::string(module) + "@" + std::string(label);
}

std::string_view module_run_button(std::string_view module) {
  if (module == "Differential") return "run-diff-button";
  if (module == "Decomposition") return "run-decomposition-button";
  if (module == "FeatureClustering") return "run-feature-clustering-button";
  return "";
}

Table feature_sets_table(const std::vector<FeatureSet>& sets) {
  // One vector per column in set_columns order, filled row by row and turned into columns at the
  // end.
  std::vector<std::optional<std::string>> cells[6];
  // An empty set or stamp is an empty cell, which reads back as missing.
  const auto cell = [](std::string text) { return text.empty() ? std::nullopt : std::optional(std::move(text)); };
  for (const FeatureSet& set : sets) {
    cells[0].push_back(set.module);
    cells[1].push_back(set.source);
    cells[2].push_back(set.label);
    cells[3].push_back(cell(join_names(set.features)));
    cells[4].push_back(cell(set.matrix_stamp));
    cells[5].push_back(cell(set.info_stamp));
  }
  Table table;
  // The index is the row number as text, "0", "1", ..., matching the order of `sets`.
  for (std::size_t i = 0; i < sets.size(); ++i) table.index.push_back(std::to_string(i));
  for (int c = 0; c < 6; ++c) table.add_column(set_columns[c], Column::of_texts(std::move(cells[c])));
  return table;
}

OptionList get_feature_sets(const Table* feature_sets, const std::string& source, const std::string& file) {
  Json keys = Json::array();
  if (feature_sets) {
    // Building SetColumns throws before any row is read if a column is absent, even when no row
    // matches `source`.
    const SetColumns columns(*feature_sets, file);
    for (std::size_t row = 0; row < feature_sets->n_rows(); ++row)
      if (SetColumns::text(columns.source, row) == source)
        keys.push_back(feature_set_key(SetColumns::text(columns.module, row), SetColumns::text(columns.label, row)));
  }
  OptionList list;
  for (const Json& key : keys) list.options.push_back(option_of(key));
  // The first key is preselected; with no keys `value` is left as default-constructed.
  if (!keys.empty()) list.value = keys.front();
  return list;
}

std::optional<std::size_t> feature_set_row(const Table* feature_sets, const std::string& source,
                                           const std::string& key, const std::string& file) {
  const std::size_t at = key.find('@');
  if (!feature_sets || at == std::string::npos) return std::nullopt;
  // For "FeatureClustering@Cluster:(2)" the module is "FeatureClustering" and the label is
  // "Cluster:(2)".
  const std::string module = key.substr(0, at), label = key.substr(at + 1);
  const SetColumns columns(*feature_sets, file);
  // The first matching row wins, so a duplicate key for the same source is never reached.
  for (std::size_t row = 0; row < feature_sets->n_rows(); ++row)
    if (SetColumns::text(columns.source, row) == source && SetColumns::text(columns.module, row) == module &&
        SetColumns::text(columns.label, row) == label)
      return row;
  return std::nullopt;
}

bool names_feature_set(const Table* feature_sets, const std::string& key, const std::string& file) {
  if (!feature_sets) return false;
  const SetColumns columns(*feature_sets, file);
  // Unlike feature_set_row this ignores the source column and rebuilds each row's key for
  // comparison.
  for (std::size_t row = 0; row < feature_sets->n_rows(); ++row)
    if (feature_set_key(SetColumns::text(columns.module, row), SetColumns::text(columns.label, row)) == key)
      return true;
  return false;
}

std::vector<std::string> get_features_from_sets(const Table* feature_sets, const std::string& source,
                                                const std::string& key, const std::string& file) {
  const auto row = feature_set_row(feature_sets, source, key, file);
  if (!row) return {};
  // A second SetColumns is built here since feature_set_row does not return its columns. An empty
  // "Features" cell reads as "", which splits to no features.
  return split_names(SetColumns::text(SetColumns(*feature_sets, file).features, *row));
}

std::shared_ptr<const Table> stored_feature_sets(const Project& project, const std::optional<std::string>& value) {
  const auto path = project.stored_result(value);
  // Returns nullptr when stored_result yields no path, so callers pass `.get()` to the lookups
  // above and get their null-table results.
  return path ? project.result(*path) : nullptr;
}

}  // namespace kalvora::callbacks
