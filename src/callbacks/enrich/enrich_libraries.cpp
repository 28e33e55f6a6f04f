/*
 * Builds the gene-set dropdown from the service's library list, its kept libraries and the user's
 * .gmt files. It also checks a value sent back by the page before any test uses it.
 * gene_set_choice resolves a value to a user file, a library already kept, or a library the
 * service lists, in that order. keep_service_library fetches a chosen service library once, under
 * a size cap, and stores it in the project so later runs read the file.
 */
#include "callbacks/enrich/enrich_libraries.h"

#include <algorithm>

#include <fmt/format.h>

#include "callbacks/project/project_files.h"
#include "defaults/defaults.h"
#include "enrich/enrichr_client.h"
#include "errors/errors.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

// The library the section starts with whenever it is offered.
constexpr std::string_view preferred_library = "KEGG_2016";

bool holds(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

OptionList gene_set_options(const LibraryList& service, const std::vector<std::string>& kept,
                            const std::vector<std::string>& files, const std::optional<std::string>& shown) {
  // Kept library names stand in only when the service's list is missing.
  const std::vector<std::string>& libraries = service.names ? *service.names : kept;
  OptionList list;
  for (const std::string& name : libraries) list.options.push_back(option_of(name));
  for (const std::string& name : files) list.options.push_back(option_of(name));
  // The disabled explanation is the last option, and its empty value cannot be chosen.
  if (const auto why = libraries_unavailable(service))
    list.options.push_back(Json{{"label", *why}, {"value", ""}, {"disabled", true}});
  // An earlier choice survives only while it is still offered. A removed user file falls back to
  // "KEGG_2016" if that is listed, else to the first library.
  if (shown && (holds(libraries, *shown) || holds(files, *shown)))
    list.value = *shown;
  else if (holds(libraries, preferred_library))
    list.value = std::string(preferred_library);
  else if (!libraries.empty())
    list.value = libraries.front();
  return list;
}

std::optional<std::string> libraries_unavailable(const LibraryList& service) {
  if (service.names) return std::nullopt;
  return "Enrichr libraries unavailable: " + service.unavailable;
}

GeneSetChoice gene_set_choice(const Project& project, const std::string& value, std::string_view control) {
  // User files are tried first, so a user file named like a service library wins.
  if (auto path = project.gene_set_file(value)) return {true, value, std::move(*path)};
  // A value that could only be a file path is refused without asking the service.
  if (value.ends_with(".gmt") || value.find_first_of("/\\") != std::string::npos)
    throw InputError("Refused: " + py_repr_text(value) + " is not a gene-set file of " + project.out_dir() +
                     "/user/database/enrichment (" + std::string(control) + ").");
  GeneSetChoice library{false, value, project.service_gene_set_file(value)};
  // A kept library serves without the service, offline too.
  if (is_file(library.path)) return library;
  // This may wait for the service's list, or throw DataError when it cannot be had.
  if (!holds(get_enrich_libraries(), value))
    throw InputError("Refused: " + py_repr_text(value) + " is neither a library of " + defaults::enrichr_url() +
                     " nor a gene-set file of the project (" + std::string(control) + ").");
  return library;
}

void keep_service_library(const Project& project, const GeneSetChoice& choice) {
  // A file already at the kept path means nothing is fetched.
  if (is_file(choice.path)) return;
  enrich::HttpLimits limits;
  // The cap bounds the answer's body, so an oversized library is cut off instead of read whole.
  limits.max_body_bytes = defaults::max_gene_set_bytes();
  enrich::GeneSetLibrary sets;
  try {
    sets = enrich::EnrichrClient(defaults::enrichr_url(), limits).gene_set_library(choice.name);
  } catch (const enrich::AnswerTooLarge&) {
    // The cap is shown in MB: 52428800 bytes / 1048576 gives 50.
    throw DataError(fmt::format("The library {} of {} is larger than the {:g} MB a gene-set file may take ({}); it "
                                "was not fetched.",
                                py_repr_text(choice.name), defaults::enrichr_url(),
                                double(defaults::max_gene_set_bytes()) / (1 << 20), defaults::max_gene_set_option));
  }
  project.keep_service_gene_sets(choice.name, sets);
}

}  // namespace kalvora::callbacks
