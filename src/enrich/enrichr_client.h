#pragma once
// An Enrichr-compatible web service: its list of gene-set libraries, and the gene sets of one
// library (its text download), which are then tested here like any .gmt file.

#include <string>
#include <vector>

#include "enrich/gene_sets.h"
#include "enrich/http_client.h"

namespace kalvora::enrich {

// `base_url` is the service's scheme and host (a setting); the API's paths are appended.
class EnrichrClient {
 public:
  explicit EnrichrClient(std::string base_url, HttpLimits limits = {});

  // "libraryName" of every element of the array "statistics" that "/Enrichr/datasetStatistics"
  // answers, in its order, repeats kept. DataError naming the URL when the service cannot be
  // reached, refuses, or answers something else.
  std::vector<std::string> libraries() const;

  // The gene sets of `library` as "/Enrichr/geneSetLibrary?mode=text&libraryName=..." answers
  // them (.gmt lines; a gene written "NAME,weight" is NAME). DataError naming the URL when the
  // request fails (AnswerTooLarge past the body cap), the text is malformed or holds no term.
  GeneSetLibrary gene_set_library(const std::string& library) const;

  const std::string& base_url() const { return base_url_; }

 private:
  std::string base_url_;
  HttpLimits limits_;
};

}  // namespace kalvora::enrich
