#pragma once
// The demo's own glycosite workbook: the published glycosite data set is not ours to ship, so
// the demo lists the glycopeptides of its own glycoforms in a workbook of the same shape (sheet
// "Glycosite and glycoprotein DB", a title row, the column names in row 2), leaving some out
// so the annotation table shows glycoforms without a link too.

#include <string>
#include <string_view>
#include <vector>

#include "demo/random.h"

namespace kalvora::demo {

inline constexpr std::string_view glycosite_workbook_file = "brennic_human_2016.xlsx";
inline constexpr std::string_view glycosite_sheet = "Glycosite and glycoprotein DB";

struct GlycositeRow {
  std::string gene;
  std::string peptide;
  long site = 0;  // protein position of the glycosylated asparagine
  int sites = 1;  // glycosites in the peptide
};

// One row per distinct (gene, peptide) of the glycoform names
// (GENE_START_SEQUENCE_SITES_SITE_GLYCAN), in name order, about one in five left out at
// random. Names of another shape (not six fields, or positions that are not numbers) are
// skipped.
std::vector<GlycositeRow> glycosite_rows(const std::vector<std::string>& glycoforms, Random& random);

// Writes the workbook at `path`, replaced whole unless it holds the same bytes already (the same
// rows always give the same bytes); std::runtime_error naming the path when it cannot be
// written.
void write_glycosite_workbook(const std::vector<GlycositeRow>& rows, const std::string& path);

}  // namespace kalvora::demo
