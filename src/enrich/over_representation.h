#pragma once
// The over-representation test of a gene list against every term of a library.

#include <cstdint>
#include <string>
#include <vector>

#include "enrich/gene_sets.h"
#include "table/table.h"

namespace kalvora::enrich {

// The columns every enrichment result carries.
inline constexpr const char* term_column = "Term";
inline constexpr const char* adjusted_p_column = "Adjusted P-value";

// Tests the list `genes` against each term of `library`, counting inside `universe` only (the
// genes the list could have been drawn from, such as every gene of a matrix): a gene outside
// it counts neither in a term nor in the list, as clusterProfiler's enricher and g:Profiler
// count. With N the distinct genes of the universe, k those of the list, m those of the term
// and x those of both:
// - "P-value": the hypergeometric upper tail P(X >= x) (scipy's hypergeom.sf(x - 1, N, m, k));
// - "Adjusted P-value": Benjamini-Hochberg over the terms reported;
// - "Odds Ratio": the sample odds ratio x(N - m - k + x) / ((m - x)(k - x)) of the term's 2x2
//   table, infinite when the list lies inside the term or the term inside the list;
// - "Overlap" "x/m", "Genes" the hits in byte order joined by ";", "Gene_set" the library's
//   name, "Term" the term.
// Only terms with at least one hit are reported, smallest p-value first (ties by term). Rows
// are numbered from "0". A list with no name in the universe gives the columns and no rows.
// Blank names are ignored everywhere.
Table over_representation(const std::vector<std::string>& genes, const std::vector<std::string>& universe,
                          const GeneSetLibrary& library);

}  // namespace kalvora::enrich
