#pragma once
// The over-representation test of a gene list against every term of a library.

#include <cstdint>
#include <string>
#include <vector>

#include "enrich/gene_sets.h"
#include "table/table.h"

namespace kalvora::enrich {

// The columns every enrichment result carries, whichever way it was computed.
inline constexpr const char* term_column = "Term";
inline constexpr const char* adjusted_p_column = "Adjusted P-value";

// Tests the distinct names of `genes` (k of them) against each term (m genes, x of them in the
// list) of `library`, out of `background` genes in all:
// - "P-value": the hypergeometric upper tail P(X >= x) (scipy's hypergeom.sf(x - 1, background,
//   m, k)); NaN when the background is smaller than m or k, where the test is undefined;
// - "Adjusted P-value": Benjamini-Hochberg over the terms reported (NaN ones left out);
// - "Odds Ratio": the sample odds ratio x(background - m - k + x) / ((m - x)(k - x)) of the
//   term's 2x2 table, infinite when the list lies inside the term or the term inside the list;
// - "Overlap" "x/m", "Genes" the hits in byte order joined by ";", "Gene_set" the library's
//   name, "Term" the term.
// Only terms with at least one hit are reported, smallest p-value first (ties by term). Rows
// are numbered from "0". A list without names gives a table with the columns and no rows.
Table over_representation(const std::vector<std::string>& genes, std::int64_t background,
                          const GeneSetLibrary& library);

}  // namespace kalvora::enrich
