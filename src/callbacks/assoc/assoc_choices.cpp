/*
 * Builds the association card's dropdown choices: the phenotype choices come from the numeric
 * phenotype table's columns, the group choices from one sample-information column, and both pass
 * through options_of, which sets a value only when there is an item.
 */
#include "callbacks/assoc/assoc_choices.h"

#include <set>

#include "callbacks/assoc/assoc_run.h"

namespace kalvora::callbacks {

namespace {

OptionList options_of(const std::vector<std::string>& items, const std::string& selected) {
  OptionList list;
  for (const std::string& item : items) list.options.push_back(option_of(item));
  // An empty list keeps OptionList's default value, so nothing is selected.
  if (!items.empty()) list.value = selected;
  return list;
}

}  // namespace

OptionList assoc_phenotype_options(const Table& numeric_info) {
  std::vector<std::string> names;
  for (const std::string& name : numeric_info.columns)
    if (name != "Pairs") names.push_back(name);
  return options_of(names, names.empty() ? "" : names.front());
}

OptionList assoc_group_options(const Table& info, const std::string& phenotype) {
  const auto col = info.find_column(phenotype);
  if (!col) return {};
  // "Categorical" is tested before "Numerical", so a name holding both gets categorical groups.
  if (phenotype.find("Categorical") != std::string::npos) {
    std::set<std::string> groups;
    // The std::set both removes duplicates and sorts the texts by byte order.
    for (std::size_t row = 0; row < info.n_rows(); ++row) groups.insert(info.data[*col].text(row));
    const std::vector<std::string> items(groups.begin(), groups.end());
    // With groups {"Normal","Tumor"}, "Tumor" is selected; with {"A","B"}, "A" is.
    return options_of(items, groups.count("Tumor") ? "Tumor" : items.empty() ? "" : items.front());
  }
  if (phenotype.find("Numerical") != std::string::npos) return options_of({all_samples}, all_samples);
  return {};
}

}  // namespace kalvora::callbacks
