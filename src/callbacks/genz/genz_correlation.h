#pragma once
// The glycosylation-enzyme correlation: every glycoform of the "Glycoform" source against every
// enzyme gene of a gene-level source, over chosen samples, written as "corr_genz.txt" and drawn
// as a heatmap whose axes follow average-linkage clustering on correlation distance.

#include <string>
#include <vector>

#include "chartora/genz_corr_heatmap.h"
#include "table/table.h"

namespace kalvora::callbacks {

// The class flags of a glycoform from the first "N<n>H<h>F<f>S<s>G<g>" code in its name:
// high-mannose when n = 2, h >= 5 and f = s = g = 0; otherwise fucosylated when n >= 2, h >= 3,
// f > 0 and g = 0, sialylated when n >= 2, h >= 3, s > 0 and g = 0. A name without a code has
// no class.
struct GlycanFlags {
  int high_mannose = 0, fucosylated = 0, sialylated = 0;
};
GlycanFlags glycan_flags(const std::string& glycoform);

// Spearman correlations (pairwise complete, ranks taken anew on each pair's complete samples)
// of every glycoform (column of `glycoforms` without a missing value in any of its rows) with
// every enzyme (column of `genes_by_sample` named like one of `enzyme_genes`, in matrix order,
// duplicates kept), over `samples` in order. Both tables are samples by features. Result: one
// row per glycoform, one column per enzyme. InputError for a sample missing from either table.
Table genz_correlation(const Table& glycoforms, const Table& genes_by_sample, const std::vector<std::string>& enzyme_genes,
                       const std::vector<std::string>& samples);

// The heatmap of a correlation table. Correlation distance needs complete rows with spread, so
// enzymes whose coefficients are all missing are left out, then, until nothing changes,
// glycoforms with a missing coefficient or none varying and enzymes without spread. Both axes
// are ordered by average linkage on correlation distance (scipy's leaves). InputError when fewer
// than 2 enzymes or glycoforms are left.
chartora::Json genz_heatmap(const Table& correlations);

// The correlation of the gene-level `source` and "Glycoform", both read where the preprocessing
// run writes them under `out_dir` ("Preprocess/<base name>_preprocess.txt", the base name of the
// file `expr_paths` lists for the source). Writes the table to `module_dir`/corr_genz.txt once
// the heatmap is known to be drawable, and returns the heatmap. InputError for a source that
// `expr_paths` does not list with an existing file, DataError for a missing matrix or workbook.
chartora::Json calc_corr_genz(const std::string& expr_paths, const std::string& source,
                              const std::vector<std::string>& samples, const std::string& out_dir,
                              const std::string& module_dir);

}  // namespace kalvora::callbacks
