/*
 * Talks to an Enrichr-compatible service over HTTP and turns its answers into library names and
 * gene-set libraries. Both requests go through http_get with the stored limits. libraries() parses
 * JSON and checks its shape field by field. gene_set_library() parses the text body as .gmt and
 * then strips per-gene weights, so the test sees plain gene names.
 */
#include "enrich/enrichr_client.h"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "errors/errors.h"

namespace kalvora::enrich {

namespace {

using Json = nlohmann::json;

Json json_answer(const std::string& body, const std::string& url) {
  // Parsing with a null callback and exceptions off yields a discarded value instead of throwing;
  // that value is turned into a DataError naming the URL.
  Json answer = Json::parse(body, nullptr, false);
  if (answer.is_discarded()) throw DataError(fmt::format("The answer of {} is not JSON.", url));
  return answer;
}

// Fuzzy libraries weigh their genes ("PKM,0.8"); the test counts genes, not weights.
void drop_weights(GeneSet& set) {
  // Only sets holding a weighted gene are rewritten. Stripping weights can leave an empty name
  // (",0.5") or make two entries equal ("A,0.8" and "A"), so such sets are filtered, re-sorted and
  // deduplicated again.
  bool weighted = false;
  for (std::string& gene : set.genes)
    if (const auto comma = gene.find(','); comma != std::string::npos) {
      gene.erase(comma);
      weighted = true;
    }
  if (!weighted) return;
  std::erase(set.genes, std::string());
  std::sort(set.genes.begin(), set.genes.end());
  set.genes.erase(std::unique(set.genes.begin(), set.genes.end()), set.genes.end());
}

}  // namespace

// Trailing slashes are trimmed so the appended API paths never produce "//".
EnrichrClient::EnrichrClient(std::string base_url, HttpLimits limits)
    : base_url_(std::move(base_url)), limits_(limits) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

std::vector<std::string> EnrichrClient::libraries() const {
  const std::string url = base_url_ + "/Enrichr/datasetStatistics";
  const Json answer = json_answer(http_get(url, limits_), url);
  // is_object and contains are checked first, because reading a missing key through const
  // operator[] of nlohmann::json is undefined.
  const Json* statistics = answer.is_object() && answer.contains("statistics") ? &answer["statistics"] : nullptr;
  if (!statistics || !statistics->is_array())
    throw DataError(fmt::format("The answer of {} holds no list \"statistics\".", url));
  std::vector<std::string> names;
  for (const Json& library : *statistics) {
    if (!library.is_object() || !library.contains("libraryName") || !library["libraryName"].is_string())
      throw DataError(fmt::format("The answer of {} lists a library without a \"libraryName\".", url));
    names.push_back(library["libraryName"].get<std::string>());
  }
  return names;
}

GeneSetLibrary EnrichrClient::gene_set_library(const std::string& library) const {
  // The library name is URL-encoded, so names with spaces or '&' stay one query value.
  const std::string url =
      fmt::format("{}/Enrichr/geneSetLibrary?mode=text&libraryName={}", base_url_, url_encoded(library));
  GeneSetLibrary sets = parse_gmt(http_get(url, limits_), library, "The answer of " + url);
  if (sets.sets.empty()) throw DataError(fmt::format("The answer of {} holds no gene set.", url));
  for (GeneSet& set : sets.sets) drop_weights(set);
  return sets;
}

}  // namespace kalvora::enrich
