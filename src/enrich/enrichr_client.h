#pragma once
// An Enrichr-compatible web service: its list of gene-set libraries, and the over-representation
// of a gene list in one library (the list sent with addList, the result read back with export).

#include <string>
#include <vector>

#include "enrich/http_client.h"
#include "table/table.h"

namespace kalvora::enrich {

// `base_url` is the service's scheme and host (a setting); the API's paths are appended.
class EnrichrClient {
 public:
  explicit EnrichrClient(std::string base_url, HttpLimits limits = {});

  // "libraryName" of every element of the array "statistics" that "/Enrichr/datasetStatistics"
  // answers, in its order, repeats kept. DataError naming the URL when the service cannot be
  // reached, refuses, or answers something else.
  std::vector<std::string> libraries() const;

  // The terms of `library` over-represented among `genes` (sent one per line, with
  // `description`): the export's table as the service writes it (rows numbered from "0"), after
  // a first column "Gene_set" holding the library's name. DataError naming the URL when a
  // request fails or an answer lacks what is read ("userListId", the columns "Term" and
  // "Adjusted P-value").
  Table enrich(const std::vector<std::string>& genes, const std::string& description,
               const std::string& library) const;

  const std::string& base_url() const { return base_url_; }

 private:
  std::string base_url_;
  HttpLimits limits_;
};

}  // namespace kalvora::enrich
