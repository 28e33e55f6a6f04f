// Writes one example of every Plotly figure chartora builds, as {"name": figure, ...}, for the
// browser check that plotly.js renders each of them. Usage: chartora_gallery OUT.json
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>

#include "all_points_distribution.h"
#include "chartora/chartora.h"
#include "chartora/genz_corr_heatmap.h"
#include "fixtures.h"

namespace {

using kalvora::Column;
using kalvora::Table;
using namespace kalvora::chartora;

// Quiet NaN, placed in several inputs so each figure shows how it handles a gap.
constexpr double missing = std::numeric_limits<double>::quiet_NaN();

std::string label(const char* prefix, std::size_t i) { return std::string(prefix).append(std::to_string(i)); }

// 60 rows "P0"… with fold changes of 3·sin(i), between -3 and 3, and FDR scores (i mod 17)/2, from
// 0 to 8. Row 5 has no fold change.
Table differential() {
  Table table;
  std::vector<double> fc, fdr;
  std::vector<std::optional<std::string>> sig;
  const char* classes[] = {"U", "S-U", "D", "S-D"};
  for (std::size_t i = 0; i < 60; ++i) {
    table.index.push_back(label("P", i));
    fc.push_back(std::sin(static_cast<double>(i)) * 3);
    fdr.push_back(static_cast<double>(i % 17) / 2);
    // Every third row has no significance class. The rest take classes[i mod 4], e.g. i = 1 gives
    // "S-U" and i = 2 gives "D".
    if (i % 3 == 0) {
      sig.emplace_back(std::nullopt);
    } else {
      sig.emplace_back(classes[i % 4]);
    }
  }
  fc[5] = missing;
  table.add_column("Log2FC(median)", Column::of_floats(fc));
  table.add_column("-Log10(FDR)", Column::of_floats(fdr));
  table.add_column("Significance", Column::of_texts(sig));
  return table;
}

Table enzymes() {
  Table table;
  // Five genes with stages, one of them "NA", and a missing FDR for the last.
  table.index = {"MGAT1", "MAN1A1", "ST6GAL1", "FUT8", "ALG1"};
  table.add_column("Log2FC(median)", Column::of_floats({0.4, -1.2, 2.0, -3.0, 0.9}));
  table.add_column("-Log10(FDR)", Column::of_floats({1.0, 3.5, 10.0, 6.0, missing}));
  table.add_column("Stage", Column::of_texts({"Precursor", "Trimming", "Capping", "NA", "Precursor"}));
  return table;
}

// Samples as rows, log2-scale values, one missing value.
Table matrix() {
  std::vector<std::string> samples{"QC1", "QC2", "QC3", "S4"};
  std::vector<std::string> features;
  std::vector<double> values;
  for (std::size_t f = 0; f < 30; ++f) features.push_back(label("F", f));
  for (std::size_t s = 0; s < samples.size(); ++s) {
    for (std::size_t f = 0; f < features.size(); ++f) {
      // Value 20 + cos(f·(s+1)) + f/10. The values run sample by sample, so index 7 below is
      // sample QC1, feature F7.
      values.push_back(20 + std::cos(static_cast<double>(f * (s + 1))) + static_cast<double>(f) / 10);
    }
  }
  values[7] = missing;
  return Table::from_matrix(samples, features, values);
}

// 24 samples by 3,000 features with outliers on both sides and missing values; the first
// sample has no outlier and the sixth no value at all.
Table distribution_matrix() {
  Table table = kalvora::chartora::testing::expression_with_outliers(24, 3000, 17);
  for (auto& column : table.data) {
    // Row 0 is the first sample. Clamping it to 18..22 removes its far-out values, and a missing
    // value stays missing because NaN fails both comparisons in clamp.
    column.floats[0] = std::clamp(column.floats[0], 18.0, 22.0);
    // Row 5, the sixth sample, is missing in every feature.
    column.floats[5] = missing;
  }
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  // Needs exactly two arguments: the output path and the image path passed to show_image. A wrong
  // count exits with 2.
  if (argc != 3) {
    std::cerr << "usage: chartora_gallery OUT.json PICTURE\n";
    return 2;
  }
  const Table m = matrix();
  const std::vector<std::string> qc{"QC1", "QC2", "QC3"};
  Json figures = Json::object();
  figures["build_default_fig"] = build_default_fig(400);
  figures["volcano"] = volcano(differential(), "Log2FC(median)", "-Log10(FDR)", 400, "Protein");
  // Transposed, the features become rows, as boxplot reads them, and the four samples become the
  // columns split into two groups.
  figures["boxplot"] = boxplot(m.transposed(), "F3", {"QC1", "QC2"}, {"QC3", "S4"}, "Tumor", "Normal", "F3", 400);
  figures["qc_corr_matrix_plot"] = qc_corr_matrix_plot(m, qc);
  const Table twelve = kalvora::chartora::testing::expression_with_outliers(12, 30, 3);
  // All twelve generated samples are passed as the QC set.
  figures["qc_corr_matrix_plot_capped"] = qc_corr_matrix_plot(twelve, twelve.index);
  const Table distribution = distribution_matrix();
  figures["sample_distribution"] = sample_distribution(distribution, "Protein");
  figures["sample_distribution_all_points"] =
      kalvora::chartora::testing::all_points_distribution(distribution, "Protein", 500);
  figures["histogram"] = histogram({12.5, missing, 3, 7.25, 40, 18, 3});
  figures["qc_cv_hist_plot"] = qc_cv_hist_plot(m, qc);
  figures["heatmap_plot"] = heatmap_plot({{-2.5, 0, 1}, {0.5, missing, 3}}, {"S1", "S2", "S3"}, {"F1", "F2"},
                                         {{0, 0, 1}}, {{1}, {2}}, {{"A", "A", "B"}}, {{"C1"}, {"C2"}});
  figures["show_image"] = show_image(argv[2]);
  figures["roc_plot"] = roc_plot({0, 0.1, 0.4, 1}, {0, 0.6, 0.9, 1}, 0.756, 420);
  figures["corrplot"] = corrplot({1, missing, 3, 4, 6}, {2, 5, missing, 8, 7});
  figures["scatter_plot"] = scatter_plot({0.5, -0.25, 0.75}, {0.5, 1, 5}, "Correlation", "-Log10(P-value)",
                                         {"A", "B", "C"}, 500);
  figures["genz_volcano"] = genz_volcano(enzymes(), "Log2FC(median)", "-Log10(FDR)", "Enzymes");
  figures["genz_corr_heatmap"] =
      genz_corr_heatmap({{0.9, -0.4, 0.1, missing}, {-0.3, 0.8, -0.7, 0.2}, {0.5, 0.0, -1.0, 0.6}},
                        {"N2H5F0S0G0", "N4H5F1S2G0", "N3H3F0S1G0", "N4H4F1S0G0"}, {"MGAT1", "FUT8", "ST6GAL1"},
                        {{1, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 1, 0}});
  std::ofstream out(argv[1]);
  out << figures.dump();
  // Exits with 1 when the stream failed to open or to write.
  return out ? 0 : 1;
}
