/*
 * Builds, once, a fixed table of sections for the replacement tests to walk. Each entry pairs a
 * folder and an input file with the flags the tests read, plus a run that calls one section's
 * callback on a given project with fixed choices. sections() returns the same static vector on
 * every call, so references handed out by section_named stay valid for the rest of the program;
 * section_named searches that vector in order.
 */
#include "run_sections.h"

#include <stdexcept>
#include <string>

#include "callbacks/assoc/assoc_run.h"
#include "callbacks/clustering/clustering_run.h"
#include "callbacks/decomposition/decomposition_run.h"
#include "callbacks/differential/diff_run.h"
#include "callbacks/prep/phenotype_profiling.h"
#include "callbacks/prep/preprocess_run.h"

namespace kalvora::servane::testing {

using callbacks::Folder;
using callbacks::Project;

const std::vector<Section>& sections() {
  // A function-local static is built on the first call, with thread-safe initialisation since
  // C++11, and lives until the program ends, which is what lets both functions return references
  // into it.
  static const std::vector<Section> all{
      {"Preprocess", Folder::Preprocess, "protein.txt", false, false, true,
       [](const Project& p) { callbacks::init_preprocess_data(p); }},
      {"PhenotypeProfiling", Folder::PhenotypeProfiling, "info.txt", false, true, false,
       [](const Project& p) { callbacks::update_numeric_phenotype_inter(p); }},
      {"Differential", Folder::Differential, "protein.txt", true, false, true,
       [](const Project& p) {
         // The differential run compares Tumor against Normal within Group, on the Protein and
         // Other sources, with an unpaired t-test, an FDR of 0.05 and a fold change of 2.
         callbacks::update_diff_inter(p, {.sources = {"Protein", "Other"},
                                          .method = "T-test(Unpaired)",
                                          .phenotype = "Group",
                                          .target_group = "Tumor",
                                          .reference_group = "Normal",
                                          .fdr = {0.05, false},
                                          .fold_change = {2, true}});
       }},
      {"Decomposition", Folder::Decomposition, "protein.txt", true, true, true,
       [](const Project& p) { callbacks::update_decomposition_inter(p, {{"Protein", "Other"}, "PCA"}); }},
      {"FeatureClustering", Folder::FeatureClustering, "protein.txt", true, true, true,
       [](const Project& p) { callbacks::update_feature_clustering_inter(p, {{"Protein", "Other"}, "Group", 3}); }},
      {"FeatureAssociation", Folder::FeatureAssociation, "protein.txt", true, true, true,
       [](const Project& p) {
         // The numeric phenotype table is computed first, inside this call, and its result is
         // passed straight to the association callback, so the two always run in that order.
         callbacks::update_phenotype_feature_correlation_inter(
             p, {"Protein", "Group", "Group", {"All Samples"}, std::string("All Features")},
             callbacks::update_numeric_phenotype_inter(p), std::nullopt);
       }},
  };
  return all;
}

const Section& section_named(std::string_view name) {
  for (const Section& section : sections())
    if (name == section.name) return section;
  // Names are compared exactly, case included; an unknown name throws instead of falling back to
  // some default section.
  throw std::out_of_range("no section " + std::string(name));
}

}  // namespace kalvora::servane::testing
