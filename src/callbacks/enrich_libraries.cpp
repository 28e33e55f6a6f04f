/*
 * Builds the gene-set dropdown and checks the value the page sends back. get_enrich_libraries asks
 * the service anew on every call, so gene_set_choice costs one request whenever the value is not a
 * user file.
 */
#include "callbacks/enrich_libraries.h"

#include <algorithm>

#include "defaults/defaults.h"
#include "enrich/enrichr_client.h"
#include "errors/errors.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

// The library the section starts with whenever the service offers it.
constexpr std::string_view preferred_library = "KEGG_2016";

}  // namespace

std::vector<std::string> get_enrich_libraries() { return enrich::EnrichrClient(defaults::enrichr_url()).libraries(); }

OptionList gene_set_options(const std::vector<std::string>& libraries, const std::vector<std::string>& files,
                            const std::optional<std::string>& unavailable) {
  OptionList list;
  for (const std::string& name : libraries) list.options.push_back(option_of(name));
  for (const std::string& name : files) list.options.push_back(option_of(name));
  // The reason option has an empty value and is disabled, so it can never be chosen.
  if (unavailable)
    list.options.push_back(
        Json{{"label", "Enrichr libraries unavailable: " + *unavailable}, {"value", ""}, {"disabled", true}});
  // With no libraries, the value stays unset even when user files are listed.
  if (std::find(libraries.begin(), libraries.end(), preferred_library) != libraries.end())
    list.value = std::string(preferred_library);
  else if (!libraries.empty())
    list.value = libraries.front();
  return list;
}

GeneSetChoice gene_set_choice(const Project& project, const std::string& value, std::string_view control) {
  const auto files = project.gene_set_files();
  // User files are checked first, so a file named like a library is taken as the file.
  if (std::find(files.begin(), files.end(), value) != files.end()) return {true, value};
  if (value.ends_with(".gmt") || value.find_first_of("/\\") != std::string::npos)
    project.gene_set_file(value, control);  // refuses it, naming the folder
  // A DataError raised while fetching the list passes through unchanged.
  const auto libraries = get_enrich_libraries();
  if (std::find(libraries.begin(), libraries.end(), value) == libraries.end())
    throw InputError("Refused: " + py_repr_text(value) + " is neither a library of " + defaults::enrichr_url() +
                     " nor a gene-set file of the project (" + std::string(control) + ").");
  return {false, value};
}

}  // namespace kalvora::callbacks
