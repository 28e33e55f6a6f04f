#pragma once
// The gene-set libraries the enrichment section offers: those of the Enrichr-compatible service
// (at defaults::enrichr_url()) and the user's own .gmt files, and what a value the page sends
// back may name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/option_list.h"
#include "callbacks/project.h"

namespace kalvora::callbacks {

// The service's library names, in its order, repeats kept; asked anew on every call. DataError
// naming the address when the list cannot be had.
std::vector<std::string> get_enrich_libraries();

// The gene-set dropdown: one option per library, then one per user file; "KEGG_2016" selected
// when the service lists it, else its first library, else nothing (a user file is never
// preselected). `unavailable`, the reason the service's list could not be had, becomes a last,
// disabled option, so the page says why only the user's files are offered.
OptionList gene_set_options(const std::vector<std::string>& libraries, const std::vector<std::string>& files,
                            const std::optional<std::string>& unavailable = std::nullopt);

// A gene-set value from the page, checked: a user file or a library of the service.
struct GeneSetChoice {
  bool user_file = false;
  std::string name;  // the file's plain name, or the library's name
};

// A name the user's .gmt files include is that file. Anything else must be a library the
// service lists: InputError naming `control` otherwise, and at once (without asking the
// service) for a value that could only be a file: one with a separator, or ending in ".gmt".
// DataError when the service's list cannot be had.
GeneSetChoice gene_set_choice(const Project& project, const std::string& value, std::string_view control);

}  // namespace kalvora::callbacks
