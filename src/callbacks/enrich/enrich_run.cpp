#include "callbacks/enrich/enrich_run.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <unordered_set>

#include <fmt/format.h>

#include "callbacks/project/my_path.h"
#include "callbacks/project/project_files.h"
#include "defaults/defaults.h"
#include "enrich/enrich.h"
#include "errors/errors.h"
#include "table/table_file.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {

namespace {

std::vector<std::string> distinct_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& name : names)
    if (!name.empty() && seen.insert(name).second) out.push_back(name);
  return out;
}

// FNV-1a: cheap, and only has to tell one query from another.
void mix(std::uint64_t& hash, std::string_view text) {
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
}

// The version of the library file as recorded; empty when there is no file. Its change time
// too: a library rewritten in place with its size kept and its modification time put back is
// another library.
std::string library_stamp(const std::string& path) {
  const auto version = version_if_file(path);
  return version ? version_text(*version) : std::string();
}

// What the result's "Gene_set" column and the chart call the library.
std::string library_name(const GeneSetChoice& gene_sets) {
  return gene_sets.user_file ? path_full_split(gene_sets.name).base : gene_sets.name;
}

}  // namespace

std::vector<std::string> extract_unique_genes(const std::vector<std::string>& features) {
  std::vector<std::string> genes;
  for (const std::string& name : features) genes.push_back(name.substr(0, name.find('_')));
  std::sort(genes.begin(), genes.end());
  genes.erase(std::unique(genes.begin(), genes.end()), genes.end());
  return genes;
}

EnrichQuery enrich_query(const std::string& source, const std::vector<std::string>& features,
                         const std::vector<std::string>& matrix_features) {
  if (source == "Glycoform")
    return {distinct_names(extract_unique_genes(features)), extract_unique_genes(matrix_features)};
  return {distinct_names(features), matrix_features};
}

std::string query_digest(const EnrichQuery& query) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const auto* names : {&query.genes, &query.universe}) {
    mix(hash, fmt::format("{}", names->size()));
    for (const std::string& name : *names) {
      mix(hash, name);
      mix(hash, std::string_view("\0", 1));
    }
  }
  return fmt::format("fnv1a-{:016x}", hash);
}

std::optional<EnrichResult> current_enrichment(const Project& project, const EnrichChoices& choices,
                                               const EnrichQuery& query, const GeneSetChoice& gene_sets) {
  const auto shown = shown_enrichment(project);
  if (!shown || shown->choices != choices || shown->query != query_digest(query)) return std::nullopt;
  const std::string stamp = library_stamp(gene_sets.path);
  const std::string path = project.enrichment_result_path(library_name(gene_sets), !gene_sets.user_file);
  if (stamp.empty() || shown->library_stamp != stamp) return std::nullopt;
  try {
    // The record names the table where its run wrote it; a project moved since finds it beside
    // the record.
    const std::string record = project.enrichment_record_path();
    const auto recorded = project.listed_result_if_present(shown->result_path, record);
    if (!recorded || recorded != project.listed_result_if_present(path, record)) return std::nullopt;
    return EnrichResult{project.result(*recorded), path, library_name(gene_sets)};
  } catch (const DataError&) {
    return std::nullopt;
  }
}

EnrichResult update_enrich_ora(const Project& project, const EnrichQuery& query, const GeneSetChoice& gene_sets,
                               const EnrichChoices& choices) {
  EnrichResult result;
  result.library = library_name(gene_sets);
  // Taken before the file is read: a file changed meanwhile is read again next time.
  const std::string stamp = library_stamp(gene_sets.path);
  // Shared with every other request for this version of the file: a large library is parsed
  // once, not once per chart asked at the same time.
  const auto library = enrich::GeneSetCache::global().library(
      gene_sets.path, result.library, defaults::max_gene_set_bytes(), defaults::max_gene_set_option);
  result.table = std::make_shared<const Table>(enrich::over_representation(query.genes, query.universe, *library));
  result.path = project.enrichment_result_path(result.library, !gene_sets.user_file);
  // The result and the record naming it replace their namesakes together; the other libraries'
  // results stay, leftovers of interrupted writes go.
  const ResultFile record = shown_enrichment_file(project, {choices, result.path, query_digest(query), stamp});
  std::lock_guard hold(project.lock(Folder::PhenotypeEnrichment));
  project.replace_results(Folder::PhenotypeEnrichment,
                         {{fs::path(result.path).filename().string(), result.table, false}, record});
  return result;
}

}  // namespace kalvora::callbacks
