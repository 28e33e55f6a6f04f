#include "enrich/enrichr_client.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "enrich/over_representation.h"
#include "errors/errors.h"
#include "table/read_csv.h"

namespace kalvora::enrich {

namespace {

using Json = nlohmann::json;

Json json_answer(const std::string& body, const std::string& url) {
  Json answer = Json::parse(body, nullptr, false);
  if (answer.is_discarded()) throw DataError(fmt::format("The answer of {} is not JSON.", url));
  return answer;
}

// The export's table with the library's name in front of its columns.
Table with_gene_set(const Table& exported, const std::string& library) {
  Table table;
  table.index = exported.index;
  table.add_column("Gene_set", Column::of_texts(std::vector<std::optional<std::string>>(exported.n_rows(), library)));
  for (std::size_t c = 0; c < exported.n_cols(); ++c) table.add_column(exported.columns[c], exported.data[c]);
  return table;
}

}  // namespace

EnrichrClient::EnrichrClient(std::string base_url, HttpLimits limits)
    : base_url_(std::move(base_url)), limits_(limits) {
  while (!base_url_.empty() && base_url_.back() == '/') base_url_.pop_back();
}

std::vector<std::string> EnrichrClient::libraries() const {
  const std::string url = base_url_ + "/Enrichr/datasetStatistics";
  const Json answer = json_answer(http_get(url, limits_), url);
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

Table EnrichrClient::enrich(const std::vector<std::string>& genes, const std::string& description,
                            const std::string& library) const {
  const std::string add_url = base_url_ + "/Enrichr/addList";
  const Json added = json_answer(
      http_post_form(add_url, {{"list", fmt::format("{}", fmt::join(genes, "\n"))}, {"description", description}},
                     limits_),
      add_url);
  if (!added.is_object() || !added.contains("userListId") || !added["userListId"].is_number_integer())
    throw DataError(fmt::format("The answer of {} holds no \"userListId\".", add_url));

  const std::string export_url =
      fmt::format("{}/Enrichr/export?userListId={}&filename={}&backgroundType={}", base_url_,
                  added["userListId"].get<std::int64_t>(), url_encoded(description), url_encoded(library));
  const std::string text = http_get(export_url, limits_);
  Table exported;
  try {
    exported = parse_csv(text, CsvOptions{'\t', false});
  } catch (const TableReadError& e) {
    throw DataError(fmt::format("The answer of {} is not a table: {}", export_url, e.what()));
  }
  for (const char* column : {term_column, adjusted_p_column})
    if (!exported.find_column(column))
      throw DataError(fmt::format("The answer of {} has no column \"{}\".", export_url, column));
  return with_gene_set(exported, library);
}

}  // namespace kalvora::enrich
