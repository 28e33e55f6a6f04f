#pragma once
// One over-representation run of the enrichment section: a feature set tested against a
// gene-set library, here for the user's .gmt files or by the Enrichr-compatible service, its
// result table written to "PhenotypeEnrichment" as "<library>.txt". Each run writes its own
// table and replaces no other.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "callbacks/enrich_libraries.h"
#include "callbacks/project.h"

namespace kalvora::callbacks {

// The distinct texts before the first "_" of each name (the whole name without one), in byte
// order (upper case before lower case): the genes of glycoform names such as "ABC_12_x".
std::vector<std::string> extract_unique_genes(const std::vector<std::string>& features);

// What is sent for testing: the set's distinct names (blank ones dropped, first order kept),
// and the number of genes they were drawn from.
struct EnrichQuery {
  std::vector<std::string> genes;
  std::int64_t background = 0;
};

// The query for a feature set of `source`, whose preprocessed matrix has `matrix_features`: for
// the source "Glycoform" both the set and the matrix's features are reduced to their genes;
// any other source sends its names as they are, out of every feature of the matrix.
EnrichQuery enrich_query(const std::string& source, const std::vector<std::string>& features,
                         const std::vector<std::string>& matrix_features);

struct EnrichResult {
  std::shared_ptr<const Table> table;  // columns "Gene_set", "Term", ..., "Adjusted P-value", ...
  std::string path;                    // where it was written
  std::string library;                 // the library's name (a file's without ".gmt")
};

// Tests `query` against the chosen library: a user file with the hypergeometric test (see
// enrich/over_representation.h, the background as given), a library of the service by
// asking it (the service keeps its own background). The table is written whole, as a result
// table without row labels, under the folder's lock. DataError for an unreadable .gmt file or
// a failed request, naming the file or the address.
EnrichResult update_enrich_ora(const Project& project, const EnrichQuery& query, const GeneSetChoice& gene_sets);

}  // namespace kalvora::callbacks
