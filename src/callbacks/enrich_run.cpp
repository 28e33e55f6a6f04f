/*
 * Runs one enrichment. enrich_query reduces a feature set to the names tested and a background
 * count. update_enrich_ora then tests them, either locally against a user .gmt file or by a
 * request to the service, and writes the table under a name from file_name_of. The table is
 * computed before the folder lock is taken, so only the write holds it.
 */
#include "callbacks/enrich_run.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "callbacks/my_path.h"
#include "defaults/defaults.h"
#include "enrich/enrich.h"

namespace kalvora::callbacks {

namespace {

// The name the server gives the Enrichr list; it names nothing of ours.
constexpr const char* list_description = "pathway";

std::vector<std::string> distinct_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const std::string& name : names)
    if (!name.empty() && seen.insert(name).second) out.push_back(name);
  return out;
}

// A library's name as a file name: letters, digits and ".-_+" kept, anything else "_", and no
// leading dot, so no name can leave the folder or hide in it.
std::string file_name_of(const std::string& library) {
  // For example, "GO Bio/2021" becomes "GO_Bio_2021.txt", ".x" becomes "_.x.txt" and an empty name
  // becomes "_.txt".
  std::string name;
  for (const char c : library) {
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_' || c == '+';
    name.push_back(kept ? c : '_');
  }
  if (name.empty() || name.front() == '.') name.insert(name.begin(), '_');
  return name + ".txt";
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
  // For "Glycoform", the features {"ABC_1","ABC_2","XYZ"} give the genes {"ABC","XYZ"}. The
  // background is the number of distinct genes of the matrix, not the number of its features.
  if (source == "Glycoform")
    return {distinct_names(extract_unique_genes(features)),
            static_cast<std::int64_t>(extract_unique_genes(matrix_features).size())};
  // For other sources, every matrix feature is counted as given, repeats included.
  return {distinct_names(features), static_cast<std::int64_t>(matrix_features.size())};
}

EnrichResult update_enrich_ora(const Project& project, const EnrichQuery& query, const GeneSetChoice& gene_sets) {
  EnrichResult result;
  Table table;
  if (gene_sets.user_file) {
    const std::string path = project.gene_set_file(gene_sets.name, "enrich-gene-sets-dropdown");
    // The library takes the file's base name, so the results of "a.gmt" are written as "a.txt".
    result.library = path_full_split(path).base;
    table = enrich::over_representation(query.genes, query.background, enrich::read_gmt(path, result.library));
  } else {
    result.library = gene_sets.name;
    table = enrich::EnrichrClient(defaults::enrichr_url()).enrich(query.genes, list_description, gene_sets.name);
  }
  result.table = std::make_shared<const Table>(std::move(table));
  // The path and the written file name both come from file_name_of, so result.path names the file
  // written just below.
  result.path = project.file_path(Folder::PhenotypeEnrichment, file_name_of(result.library));
  // The other libraries' results stay; leftovers of interrupted writes go.
  std::lock_guard hold(project.lock(Folder::PhenotypeEnrichment));
  project.update_results(Folder::PhenotypeEnrichment, {{file_name_of(result.library), result.table, false}});
  return result;
}

}  // namespace kalvora::callbacks
