#pragma once
// The gene-set libraries the enrichment section offers: those of the Enrichr-compatible service
// (at defaults::enrichr_url(); see enrich_library_list.h) and the user's own .gmt files, and
// what a value the page sends back may name. A library of the service is fetched once and kept
// as a .gmt file of the project (Project::service_gene_set_file), then tested here as the
// user's files are; kept libraries serve offline.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/enrich/enrich_library_list.h"
#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// The gene-set dropdown. Its options: the service's libraries (those kept from it when its
// list cannot be had), then the user's files; when the list cannot be had, a last, disabled
// option says why ("Enrichr libraries unavailable: ..."), so the page says why the service's
// libraries are missing. Its value: `shown` (the choice of the result on display) when offered,
// else "KEGG_2016" when it is a library, else the first library, else nothing (a user file is
// never preselected).
OptionList gene_set_options(const LibraryList& service, const std::vector<std::string>& kept,
                            const std::vector<std::string>& files,
                            const std::optional<std::string>& shown = std::nullopt);

// Why the service's libraries are missing from the list, as the list and the chart say it
// ("Enrichr libraries unavailable: ..."); nothing when `service` has its list.
std::optional<std::string> libraries_unavailable(const LibraryList& service);

// A gene-set value from the page, checked.
struct GeneSetChoice {
  bool user_file = false;
  std::string name;  // the file's plain name, or the library's name
  std::string path;  // the .gmt tested: the user's file, or where the service's library is kept
  bool operator==(const GeneSetChoice&) const = default;
};

// A name the user's .gmt files include is that file. Anything else must be a library of the
// service: one kept already, or one its list holds (asked for when none is kept, see
// get_enrich_libraries). InputError naming `control` otherwise, and at once (without asking the
// service) for a value that could only be a file: one with a separator, or ending in ".gmt".
// DataError when the service's list is needed and cannot be had.
GeneSetChoice gene_set_choice(const Project& project, const std::string& value, std::string_view control);

// Fetches the service's library of `choice` and keeps it, unless it is kept already (by an
// earlier run, or by one that held the lock meanwhile). The caller holds the enrichment lock.
// A library larger than the gene-set file cap (defaults::max_gene_set_bytes) is refused,
// naming the setting; DataError naming the address when the service fails.
void keep_service_library(const Project& project, const GeneSetChoice& choice);

}  // namespace kalvora::callbacks
