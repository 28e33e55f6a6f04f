#pragma once
// The enrichment result on display, recorded where the results are written
// (Project::enrichment_record_path, in "PhenotypeEnrichment"), one row with the choices that made it ("Source", "FeatureSet",
// "GeneSets": the values of the section's three dropdowns), its table ("ResultPath") and what
// it was computed from ("Query", a digest of the list and universe tested; "LibraryStamp", the
// version of the .gmt file read, table/table_file.h version_text). A page loaded again comes back
// with these choices.

#include <optional>
#include <string>

#include "callbacks/project/project.h"

namespace kalvora::callbacks {

struct EnrichChoices {
  std::string source;
  std::string feature_set;  // a feature-set key
  std::string gene_sets;    // a user's file name or a library of the service
  bool operator==(const EnrichChoices&) const = default;
};

struct EnrichRecord {
  EnrichChoices choices;
  std::string result_path;
  std::string query;
  std::string library_stamp;
};

// The record, or nothing when there is none yet or it cannot be read (a page then starts with
// its first choices).
std::optional<EnrichRecord> shown_enrichment(const Project& project);

// The record as the file it is written to, for the replacement that writes its result.
ResultFile shown_enrichment_file(const Project& project, const EnrichRecord& record);

}  // namespace kalvora::callbacks
