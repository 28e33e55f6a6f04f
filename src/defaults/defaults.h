#pragma once
// Project-wide defaults: figure height, default phenotype, the sample folder and style sheets.

#include <string>
#include <vector>

namespace kalvora::defaults {

inline constexpr int default_figure_height = 500;
inline const std::string default_phenotype = "Pathological_Status";
// No style sheet is fetched from anywhere: the page carries its own styles.
inline const std::vector<std::string> external_stylesheets{};

// The folder a bare file name of the project-paths text is placed in; set once at start-up
// from `kalvora --sample-dir` (default: the working folder).
std::string sample_dir();
void set_sample_dir(std::string folder);

// The Enrichr-compatible service the enrichment section asks (scheme and host); set once at
// start-up from `kalvora --enrichr-url` (default: the public service over https).
std::string enrichr_url();
void set_enrichr_url(std::string url);

}  // namespace kalvora::defaults
