#pragma once
// Project-wide defaults: figure height, default phenotype, the sample folder and style sheets.

#include <cstddef>
#include <optional>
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

// The sites the annotation table links to (scheme and host, see site_address.h); set once at
// start-up from `--uniprot-url` and `--glycosite-url`. The glycosite query service has no
// public address: none unless one is given, and its links then stay empty.
inline const std::string default_uniprot_url = "https://www.uniprot.org";
std::string uniprot_url();
void set_uniprot_url(std::string address);
std::optional<std::string> glycosite_url();
void set_glycosite_url(std::optional<std::string> address);
// The Enrichr-compatible service the enrichment section asks (scheme and host); set once at
// start-up from `--enrichr-url`.
inline const std::string default_enrichr_url = "https://maayanlab.cloud";
std::string enrichr_url();
void set_enrichr_url(std::string address);
// The largest gene-set file read or fetched (a user's .gmt, a library of the service); set
// once at start-up from `--max-gene-set-mb`. Real libraries take under 50 MB; reading one
// takes about six times its size in memory.
inline constexpr std::size_t default_max_gene_set_mb = 200;
inline constexpr const char* max_gene_set_option = "--max-gene-set-mb";
std::size_t max_gene_set_bytes();
void set_max_gene_set_bytes(std::size_t bytes);
// The working memory the feature clustering's linkage may take; set once at start-up from
// `--clustering-memory-mb`, whose default is machine_clustering_memory() (clustering_memory.h),
// as is this before it is set.
inline constexpr const char* clustering_memory_option = "--clustering-memory-mb";
std::size_t clustering_memory_bytes();
void set_clustering_memory_bytes(std::size_t bytes);

}  // namespace kalvora::defaults
