/*
 * Loads the layout settings and the phenotype names, keeps one process-wide copy of them, and
 * chooses the phenotype the dropdowns preselect.
 */
#include "layout/layout_state.h"

#include <algorithm>

#include "table/read_csv.h"

namespace kalvora::layout {

LayoutState load_layout_state(const std::filesystem::path& folder) {
  LayoutState state;
  const std::filesystem::path info_path = folder / state.sample_information_path;
  if (std::filesystem::exists(info_path)) {
    // The sample ids are read as the index column, so columns holds only phenotype names.
    state.info_df = read_csv(info_path.string(), CsvOptions{.sep = '\t', .index_col = true});
    state.phenotypes = state.info_df->columns;
  }
  return state;
}

LayoutState& layout_state() {
  // Loaded once, on the first call, from the current working folder.
  static LayoutState state = load_layout_state();
  return state;
}

std::string preferred_phenotype(const LayoutState& state) {
  const auto& names = state.phenotypes;
  // For example, {Age, Pathological_Status} gives Pathological_Status, {Age, Sex} gives Age, and
  // an empty list gives "".
  if (std::find(names.begin(), names.end(), state.default_phenotype) != names.end()) return state.default_phenotype;
  return names.empty() ? std::string() : names.front();
}

}  // namespace kalvora::layout
