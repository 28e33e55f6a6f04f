#pragma once
// The feature sets that earlier analyses found, as the feature-sets table lists them (a result
// table with the columns "Module", "Source", "Label" and "Features", the names joined by ";"),
// offered per source under keys "Module@Label".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/option_list.h"
#include "callbacks/project.h"

namespace kalvora::callbacks {

// One option per row of `source`, in row order, label and value its key; the first selected.
// No options when `table_path` is nothing (no table yet) or no row belongs to `source`.
// DataError naming the file when the table lacks a column.
OptionList get_feature_sets(const Project& project, const std::optional<std::string>& table_path,
                            const std::string& source);

// The names of the set `key` of `source`: the "Features" cell of the first row with that
// source, module and label, split at every ";" (empty pieces kept). None when there is no
// table, the key is blank or holds no "@", no row matches, or the cell is empty. InputError
// naming `control` for a key with more than one "@"; DataError as above.
std::vector<std::string> get_features_from_sets(const Project& project, const std::optional<std::string>& table_path,
                                                const std::string& source, const std::optional<std::string>& key,
                                                std::string_view control);

}  // namespace kalvora::callbacks
