#pragma once
// The layout's own settings and the phenotype list it offers before any handler has run. They
// are deliberately independent of the `defaults` module: the page keeps its own figure height
// and default phenotype.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::layout {

struct LayoutState {
  // Height of the initial placeholder figures (some cards take 100 pixels off).
  int default_figure_height = 500;
  // Default file names shown in the input card; the last one is also read at start-up.
  std::string sample_expression_path = "protein_log2r_20210811.txt";
  std::string sample_glycoform_path = "glycoform_log2r_20210811.txt";
  std::string sample_information_path = "clinical_information3.txt";
  std::string default_phenotype = "Pathological_Status";
  // The default sample-information table of the working folder, when there was one.
  std::optional<Table> info_df;
  // Its column names in file order (the sample ids are the row labels, not a phenotype).
  std::vector<std::string> phenotypes;
};

// The settings, with the phenotypes of `sample_information_path` read as a TAB-separated
// table from `folder` when that file exists there. An unreadable file throws the reader's error.
LayoutState load_layout_state(const std::filesystem::path& folder = std::filesystem::current_path());

// The process-wide state the builders read: loaded from the working folder on first use, then
// kept; tests and callers may change its fields before building a card.
LayoutState& layout_state();

// The phenotype preselected by the phenotype dropdowns: the default phenotype when listed,
// else the first phenotype, else the empty text.
std::string preferred_phenotype(const LayoutState& state);

}  // namespace kalvora::layout
