/*
 * Walks the labels once, keeping views into them in a hash set, and returns a copy of the first
 * label whose insert fails.
 */
#include "table/duplicate_labels.h"

#include <unordered_set>

namespace kalvora {

std::optional<std::string> first_duplicate(const std::vector<std::string>& labels) {
  std::unordered_set<std::string_view> seen;
  seen.reserve(labels.size());
  for (const std::string& label : labels)
    if (!seen.insert(label).second) return label;
  return std::nullopt;
}

}  // namespace kalvora
