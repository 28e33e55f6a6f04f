// The section dropdowns that copy the list of preprocessed sources or of phenotypes and select
// its first entry; writing them starts each section's own chain. (The enrichment section's
// source comes back as its shown result's: enrich_handlers.cpp.)
#include "servane/wiring.h"

namespace kalvora::servane {

namespace {

// The upstream list itself with its first value selected; nothing offered for an empty list
// (or none at all, before the upstream dropdown was filled).
CallbackResult first_option(const Json& options) {
  if (!options.is_array() || options.empty()) return outputs(Json::array(), Json());
  const Json& first = options.front();
  return outputs(options, first.is_object() && first.contains("value") ? first["value"] : Json());
}

void add_forwarding(Wiring& w, const std::string& dropdown, const std::string& upstream, bool with_paths) {
  std::vector<State> states;
  if (with_paths) states.emplace_back("Paths", "data");
  w.add({Output(dropdown, "options"), Output(dropdown, "value")}, {Input(upstream, "options")}, std::move(states),
        [](const CallbackArgs& args) { return first_option(args.input(0)); });
}

const char* sources = "preprocess-source-dropdown";
const char* phenotypes = "profile-phenotype-dropdown";

}  // namespace

void add_update_annotation_control(Wiring& w) { add_forwarding(w, "annotation-source-dropdown", sources, false); }
void add_update_diff_data_source(Wiring& w) { add_forwarding(w, "diff-data-source-dropdown", sources, false); }
void add_update_diff_phenotypes(Wiring& w) { add_forwarding(w, "phenotype-dropdown", phenotypes, false); }
void add_update_decomposition_data_source(Wiring& w) {
  add_forwarding(w, "decomposition-data-source-dropdown", sources, true);
}
void add_update_feature_clustering_source(Wiring& w) { add_forwarding(w, "clustering-source-dropdown", sources, true); }
void add_update_feature_clustering_phenotypes(Wiring& w) {
  add_forwarding(w, "clustering-phenotype-dropdown", phenotypes, true);
}
void add_update_assoc_data_source(Wiring& w) { add_forwarding(w, "assoc-data-source-dropdown", sources, true); }
void add_update_assoc_target_phenotype(Wiring& w) {
  add_forwarding(w, "assoc-target-phenotype-dropdown", phenotypes, true);
}

}  // namespace kalvora::servane
