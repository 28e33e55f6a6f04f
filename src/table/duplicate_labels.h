#pragma once
// Finding repeated labels, for callers that must refuse a table whose sample IDs repeat and
// name the ID.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvora {

// The first label met a second time while walking the list ({"a","b","b","a"} gives "b");
// nothing when every label is unique.
std::optional<std::string> first_duplicate(const std::vector<std::string>& labels);

}  // namespace kalvora
