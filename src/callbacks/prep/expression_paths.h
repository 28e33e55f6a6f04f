#pragma once
// The expression-paths text: lines "Source=path/to/matrix" separated by line feeds, a second
// way of naming a project's matrices beside the project-paths text.

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "callbacks/project/option_list.h"

namespace kalvora::callbacks {

// Each line (split at every line feed, an empty last line included), stripped, then split at
// every "=". Items are not stripped again.
std::vector<std::vector<std::string>> split_expr_paths(const std::string& expr_paths);

// (source, path placed by fix_path) for every line of exactly two items whose path exists.
std::vector<std::pair<std::string, std::string>> validate_expr_paths(const std::string& expr_paths);

// "<out_dir>/preprocess", made when missing; nothing when `out_dir` does not exist.
std::optional<std::string> get_preprocess_dir(const std::string& out_dir);

// "<out_dir>/preprocess/<file name of the source's matrix>" for the first valid line of
// `source`; nothing for a missing source or "NA". Throws std::out_of_range when no valid line
// names the source and std::invalid_argument when `out_dir` does not exist.
std::optional<std::string> get_preprocess_path(const std::string& expr_paths, const Json& source,
                                               const std::string& out_dir);

// The source/path table as pandas' "split" JSON text ({"columns", "index", "data"}), or nothing
// unless `n_clicks` is above 0. Throws std::invalid_argument when the longest line does not
// have exactly two items, or `n_clicks` is not a number.
std::optional<std::string> update_data_source_inter(const Json& n_clicks, const std::string& expr_paths);

// Ten slots: the matrix named by line i (read as TAB-separated text, first column as row
// labels) as "split" JSON text, or an empty table's when there is no line i; ten nothings
// unless `n_clicks` is above 0. Throws std::out_of_range for a line without a path.
std::array<std::optional<std::string>, 10> update_expr_inter(const Json& n_clicks,
                                                             const std::string& expr_paths);

}  // namespace kalvora::callbacks
