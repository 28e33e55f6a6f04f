// The project's gene-set libraries: the user's own .gmt files, and the libraries of the
// enrichment service kept in the program's own folder once fetched.
#include <algorithm>
#include <filesystem>

#include "callbacks/project/project.h"
#include "callbacks/project/project_files.h"
#include "errors/errors.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {

namespace {

constexpr std::string_view gmt_suffix = ".gmt";

// Where the user keeps gene-set libraries of their own.
std::string gene_set_dir(const Project& project) { return project.out_dir() + "/user/database/enrichment"; }

// Where the service's libraries are kept: in the folder the program keeps its own files in,
// beside its lock file ".kalvora.lock", since the user's gene-set folder is theirs alone.
std::string service_dir(const Project& project) { return project.out_dir() + "/.kalvora/Enrichr"; }

// Where earlier versions of the program kept them, inside the user's gene-set folder: still
// read, never written.
std::string former_service_dir(const Project& project) { return gene_set_dir(project) + "/Enrichr"; }

// The file names ending in ".gmt" of `dir` that are regular files inside the output root
// (links followed), in name order; none when the folder is missing.
std::vector<std::string> gmt_files(const std::string& dir, const std::string& root) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.ends_with(gmt_suffix)) continue;
    const auto inside = confined_path(it->path().string(), root);
    if (inside && is_file(*inside)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The path `file` takes in the service's folder, which must lie inside the output root.
std::string kept_path(const Project& project, const std::string& file) {
  const std::string dir = service_dir(project);
  const auto inside = confined_path(dir, project.out_dir());
  if (!inside)
    throw DataError("The folder " + dir + " of the libraries kept from the enrichment service lies outside the " +
                    "project's output folder " + project.out_dir() + ".");
  return *inside + "/" + file;
}

}  // namespace

std::vector<std::string> Project::gene_set_files() const {
  if (!has_out_dir()) return {};
  return gmt_files(gene_set_dir(*this), out_dir());
}

std::optional<std::string> Project::gene_set_file(std::string_view name) const {
  const auto files = gene_set_files();
  // A listed name holds no separator and is never "." or "..", so it stays inside the folder.
  if (std::find(files.begin(), files.end(), name) == files.end()) return std::nullopt;
  return confined_path(gene_set_dir(*this) + "/" + std::string(name), out_dir());
}

std::string Project::service_gene_set_file(std::string_view library) const {
  const std::string file = file_name_of(library) + std::string(gmt_suffix);
  const std::string kept = kept_path(*this, file);
  if (is_file(kept)) return kept;
  const auto former = confined_path(former_service_dir(*this) + "/" + file, out_dir());
  if (former && is_file(*former)) return *former;
  return kept;
}

std::vector<std::string> Project::service_gene_sets() const {
  std::vector<std::string> libraries;
  if (!has_out_dir()) return libraries;
  for (const std::string& dir : {service_dir(*this), former_service_dir(*this)})
    for (const std::string& file : gmt_files(dir, out_dir()))
      if (auto name = name_of_file(std::string_view(file).substr(0, file.size() - gmt_suffix.size())))
        libraries.push_back(std::move(*name));
  std::sort(libraries.begin(), libraries.end());
  libraries.erase(std::unique(libraries.begin(), libraries.end()), libraries.end());
  return libraries;
}

void Project::keep_service_gene_sets(std::string_view library, const enrich::GeneSetLibrary& sets) const {
  const std::string file = file_name_of(library) + std::string(gmt_suffix);
  const std::string path = kept_path(*this, file);
  std::error_code error;
  fs::create_directories(fs::path(path).parent_path(), error);
  if (error) throw DataError("Cannot make the folder " + fs::path(path).parent_path().string() + ": " + error.message());
  // Made now: the folder must still lie inside the output root.
  kept_path(*this, file);
  enrich::write_gmt(sets, path);
}

std::string Project::enrichment_result_path(std::string_view library, bool from_service) const {
  return file_path(Folder::PhenotypeEnrichment,
                   (from_service ? "Enrichr@" : "") + file_name_of(library) + ".txt");
}

std::string Project::enrichment_record_path() const {
  return file_path(Folder::PhenotypeEnrichment, "Chart@summary.txt");
}

}  // namespace kalvora::callbacks
