// Writes one example of every figure the preprocessing and phenotype sections draw
// themselves, as {"name": figure, ...}, for the browser check that plotly.js renders each of
// them (the sample distribution is chartora's, drawn by its gallery). Usage: prep_gallery OUT.json
#include <fstream>
#include <iostream>
#include <limits>

#include "callbacks/prep/phenotype_profiling.h"

namespace {

using kalvora::Column;
using kalvora::Table;
using namespace kalvora::callbacks;

constexpr double missing = std::numeric_limits<double>::quiet_NaN();

Table sample_information() {
  Table info;
  info.index = {"SPL 001", "SPL 002", "SPL 003", "SPL 004", "SPL 005"};
  info.add_column("Pathological_Status", Column::of_texts({"Tumor", "Normal", std::nullopt, "Tumor", "Tumor"}));
  info.add_column("Stage", Column::of_floats({1, 2, missing, 1, 3}));
  return info;
}

Table correlation() {
  const std::vector<std::string> names{"Age", "Stage", "Pathological_Status"};
  return Table::from_matrix(names, names, {1, -0.4, 0.3, -0.4, 1, missing, 0.3, missing, 1});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: prep_gallery OUT.json\n";
    return 2;
  }
  Json figures = Json::object();
  figures["value_counts_bar"] = value_counts_bar(sample_information(), "Stage", true);
  figures["value_counts_bar_text"] = value_counts_bar(sample_information(), "Pathological_Status", false);
  figures["phenotype_corr_heatmap"] = phenotype_corr_heatmap(correlation());
  std::ofstream out(argv[1]);
  out << figures.dump();
  return out ? 0 : 1;
}
