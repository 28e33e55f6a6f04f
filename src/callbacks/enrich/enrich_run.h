#pragma once
// One over-representation run of the enrichment section: a feature set tested against a
// gene-set library (a user's .gmt file, or a library of the service kept as one), counted
// inside the genes of the source's matrix, its result table written to "PhenotypeEnrichment"
// (see Project::enrichment_result_path) and recorded as the result on display. Each run writes
// its own table and replaces no other.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "callbacks/enrich/enrich_libraries.h"
#include "callbacks/enrich/enrich_record.h"
#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// The distinct texts before the first "_" of each name (the whole name without one), in byte
// order (upper case before lower case): the genes of glycoform names such as "ABC_12_x".
std::vector<std::string> extract_unique_genes(const std::vector<std::string>& features);

// What is tested: the set's distinct names (blank ones dropped, first order kept), and the
// universe they were drawn from.
struct EnrichQuery {
  std::vector<std::string> genes;
  std::vector<std::string> universe;
};

// The query for a feature set of `source`, whose preprocessed matrix has `matrix_features`: for
// the source "Glycoform" both the set and the matrix's features are reduced to their genes;
// any other source tests its names as they are, among every feature of the matrix.
EnrichQuery enrich_query(const std::string& source, const std::vector<std::string>& features,
                         const std::vector<std::string>& matrix_features);

// What the query was, as a short text that changes whenever the list or the universe does.
std::string query_digest(const EnrichQuery& query);

struct EnrichResult {
  std::shared_ptr<const Table> table;  // columns "Gene_set", "Term", ..., "Adjusted P-value", ...
  std::string path;                    // where it is written
  std::string library;                 // the library's name (a file's without ".gmt")
};

// The result on display when it answers `choices` for `query` and `gene_sets` still: the same
// choices, list, universe and library file as when it was computed, its table still there.
// Nothing otherwise (a table that cannot be read included: it is computed again).
std::optional<EnrichResult> current_enrichment(const Project& project, const EnrichChoices& choices,
                                               const EnrichQuery& query, const GeneSetChoice& gene_sets);

// Tests `query` against the library file of `gene_sets` (kept already for a service library,
// see keep_service_library; read through the process's enrich::GeneSetCache, so runs on one
// version of the file share one parse) with the hypergeometric test
// (enrich/over_representation.h), then, under the folder's lock, writes the table whole (a
// result table without row labels) and records it as the result on display for `choices`. DataError naming the file for a .gmt file
// that is unreadable or larger than defaults::max_gene_set_bytes().
EnrichResult update_enrich_ora(const Project& project, const EnrichQuery& query, const GeneSetChoice& gene_sets,
                               const EnrichChoices& choices);

}  // namespace kalvora::callbacks
