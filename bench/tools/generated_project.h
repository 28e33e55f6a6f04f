#pragma once
// A generated project of a user's size, from a fixed seed, written into a folder:
//   DIR/info.txt     sample information: Pathological_Status (Tumor/Normal, about half each, the
//                    last three samples "QC"), Stage (Categorical), Age (Numerical), Pairs, and
//                    Response (Categorical) (No/Yes, every third sample Yes: two classes, as a
//                    ROC curve needs)
//   DIR/protein.txt  SAMPLES x FEATURES log2 ratios, the first 5% of the features raised in the
//                    tumours; nine features in ten miss 2% of their values (as proteins seen in
//                    some runs only), every tenth none
//   DIR/output/      the output folder
// make_project writes it for the browser measures; the analysis benchmarks write the same, so
// bench/python/vectorised_forms.py can time its Python forms on the very files.

#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "table/write_table.h"

namespace kalvora::bench {

// Writes the project and returns its project-paths text.
inline std::string write_generated_project(const std::filesystem::path& dir, int samples, int features) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "output");
  std::mt19937_64 rng(128012625);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<std::string> ids, names;
  for (int s = 0; s < samples; ++s)
    ids.push_back(s >= samples - 3 ? fmt::format("QC{}", s - samples + 4) : fmt::format("S{:04}", s + 1));
  for (int f = 0; f < features; ++f) names.push_back(fmt::format("G{:05}", f + 1));

  Table info;
  info.index_name = "SampleID";
  info.index = ids;
  std::vector<std::optional<std::string>> status, stage, pairs, response;
  std::vector<double> age;
  for (int s = 0; s < samples; ++s) {
    const bool qc = s >= samples - 3;
    const bool tumor = !qc && s % 2 == 0;
    status.emplace_back(qc ? "QC" : tumor ? "Tumor" : "Normal");
    stage.emplace_back(qc ? std::nullopt : std::optional<std::string>(fmt::format("{}", 1 + s % 4)));
    pairs.emplace_back(qc ? std::nullopt : std::optional<std::string>(fmt::format("P{}", s / 2 + 1)));
    age.push_back(qc ? NAN : std::round(40 + 30 * uniform(rng)));
    // Not drawn: the values of the other columns and of the matrix stay as they were.
    response.emplace_back(qc ? std::nullopt : std::optional<std::string>(s % 3 == 0 ? "Yes" : "No"));
  }
  info.add_column("Pathological_Status", Column::of_texts(status));
  info.add_column("Stage (Categorical)", Column::of_texts(stage));
  info.add_column("Age (Numerical)", Column::of_floats(age));
  info.add_column("Pairs", Column::of_texts(pairs));
  info.add_column("Response (Categorical)", Column::of_texts(response));
  write_table(info, (dir / "info.txt").string());

  std::vector<double> offset(features);
  for (double& o : offset) o = 2 * noise(rng);
  std::vector<double> values(static_cast<std::size_t>(samples) * features);
  for (int s = 0; s < samples; ++s) {
    const bool tumor = status[s] == "Tumor";
    for (int f = 0; f < features; ++f) {
      double v = offset[f] + 0.5 * noise(rng) + (tumor && f < features / 20 ? 1.5 : 0.0);
      if (f % 10 != 0 && uniform(rng) < 0.02) v = NAN;
      values[static_cast<std::size_t>(s) * features + f] = v;
    }
  }
  write_table(Table::from_matrix(ids, names, values, std::string("SampleID")), (dir / "protein.txt").string());
  const fs::path root = fs::absolute(dir);
  return "OutDir=" + (root / "output").string() + "\tMeta=" + (root / "info.txt").string() +
         "\tProtein=" + (root / "protein.txt").string();
}

}  // namespace kalvora::bench
