// The section dropdowns that copy the list of preprocessed sources or of phenotypes; writing
// them starts each section's own chain. Both lists are written once, as the page loads, so
// these handlers are where a reloaded page shows again the choices of a section's kept result
// (the differential and clustering source lists, which bring more choices back, are their
// sections' own; the enrichment section's source comes back as its shown result's, in
// enrich_handlers.cpp). What the phenotype dropdowns select, forwarded() also gives the runs
// that find them not filled yet.
#include <optional>

#include "layout/page_style.h"
#include "servane/kept_results.h"
#include "servane/wiring.h"

namespace kalvora::servane {

namespace {

// The section whose kept result a dropdown shows again: its folder and the summary's column.
struct Kept {
  Folder folder;
  const char* column;
};

// A section's message line that says at once when the section's result waits behind runs going
// in `folders` (waiting_class()).
struct Waiting {
  std::string line;
  std::vector<Folder> folders;
};

// The upstream list itself with the section's kept choice selected when it offers it, else its
// first value; nothing offered for an empty list (or none at all, before the upstream dropdown
// was filled).
void add_forwarding(Wiring& w, const std::string& dropdown, const std::string& upstream, bool with_paths,
                    std::optional<Kept> kept = std::nullopt, bool multi = false,
                    std::optional<Waiting> waiting = std::nullopt) {
  std::vector<State> states;
  if (with_paths) states.emplace_back("Paths", "data");
  std::vector<Output> outs{Output(dropdown, "options"), Output(dropdown, "value")};
  if (waiting) outs.emplace_back(layout::loading_of(waiting->line), "parent_className");
  w.add(std::move(outs), {Input(upstream, "options")}, std::move(states),
        [c = w.context(), kept, multi, waiting](const CallbackArgs& args) {
          CallbackResult answer = kept ? forwarded(*c, args.input(0), kept->folder, kept->column, multi)
                                       : offered(args.input(0), {}, multi);
          if (waiting) answer.push_back(waiting_class(*c, waiting->folders));
          return answer;
        });
}

const char* sources = "preprocess-source-dropdown";
const char* phenotypes = "profile-phenotype-dropdown";

}  // namespace

void add_update_annotation_control(Wiring& w) { add_forwarding(w, "annotation-source-dropdown", sources, false); }
void add_update_diff_phenotypes(Wiring& w) {
  add_forwarding(w, "phenotype-dropdown", phenotypes, true, Kept{Folder::Differential, "Phenotype"});
}
void add_update_decomposition_data_source(Wiring& w) {
  add_forwarding(w, "decomposition-data-source-dropdown", sources, true, Kept{Folder::Decomposition, "Source"}, true);
}
void add_update_feature_clustering_phenotypes(Wiring& w) {
  add_forwarding(w, "clustering-phenotype-dropdown", phenotypes, true, Kept{Folder::FeatureClustering, "Phenotype"});
}
// The association's run follows the feature sets the other sections' runs find: at a page load
// while any of these runs is going, its card says so from its first choice on.
void add_update_assoc_data_source(Wiring& w) {
  add_forwarding(w, "assoc-data-source-dropdown", sources, true, Kept{Folder::FeatureAssociation, "Source"}, false,
                 Waiting{"loading-output-phenotype-feature-1",
                         {Folder::FeatureAssociation, Folder::Differential, Folder::Decomposition,
                          Folder::FeatureClustering}});
}
void add_update_assoc_target_phenotype(Wiring& w) {
  add_forwarding(w, "assoc-target-phenotype-dropdown", phenotypes, true,
                 Kept{Folder::FeatureAssociation, "SamplePhenotype"});
}

}  // namespace kalvora::servane
