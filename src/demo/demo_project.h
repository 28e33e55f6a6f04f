#pragma once
// The demo project behind `kalvora demo [DIR]`: a sample-information table and two expression
// sources (log2 ratios, samples by features) generated with a fixed seed, so every run writes
// the same files, and the project-paths text that serves them.

#include <string>
#include <string_view>

#include "table/table.h"

namespace kalvora::demo {

// File names inside the demo folder: the default names the input card shows.
inline constexpr std::string_view sample_information_file = "clinical_information3.txt";
inline constexpr std::string_view protein_file = "protein_log2r_20210811.txt";
inline constexpr std::string_view glycoform_file = "glycoform_log2r_20210811.txt";
// The output root, a sub-folder of the demo folder.
inline constexpr std::string_view output_folder = "output";
// The local gene-set library offered to the enrichment section, copied from the database
// folder into the output root's user gene-set folder.
inline constexpr std::string_view gene_set_file = "GO_Biological_Process.gmt";
inline constexpr std::string_view user_gene_set_folder = "user/database/enrichment";
// The demo's reference-data folder, which `kalvora demo` serves with: the reference files of
// the database folder it was given, and the demo's own glycosite workbook.
inline constexpr std::string_view database_folder = "database";

struct DemoTables {
  Table sample_information;  // 63 samples: "SPL 001".."SPL 060", "SPL QC1".."SPL QC3"
  Table protein;             // samples by 2,000 gene symbols
  Table glycoform;           // samples by 1,500 glycoforms
};

// The three tables, the same on every call and every platform.
DemoTables make_demo_tables();

// Creates `folder` and its output root when missing and writes the three tables into it,
// each replaced whole, and the demo's glycosite workbook into its reference-data folder. A file
// that already holds what would be written is left untouched, so a second start over the same
// folder keeps every input's identity and the results derived from it stay current. With
// a database folder, also copies its gene-set library into the user gene-set folder (an error
// when that file is missing there) and its other reference files into the demo's own. Throws
// std::invalid_argument for a folder that no project-paths text can name (see below), before
// anything is written.
void write_demo_project(const std::string& folder, const std::string& database_dir = {});

// "OutDir=<root>/output<TAB>Meta=<root>/clinical_information3.txt<TAB>
//  Protein=<root>/protein_log2r_20210811.txt<TAB>Glycoform=<root>/glycoform_log2r_20210811.txt"
// with <root> the absolute, normalised form of `folder`. Throws std::invalid_argument when
// that path holds a TAB, a line break or "=", which would split or shift the entries.
std::string demo_paths_text(const std::string& folder);

}  // namespace kalvora::demo
