#include "enrich/gene_sets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include <fmt/format.h>

#include "errors/errors.h"

namespace kalvora::enrich {

namespace {

// The fields of one line, split at every TAB.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::vector<std::string> distinct_genes(const std::vector<std::string_view>& fields) {
  std::vector<std::string> genes;
  for (std::size_t i = 2; i < fields.size(); ++i)
    if (!fields[i].empty()) genes.emplace_back(fields[i]);
  // Libraries usually list a term's genes sorted already; checking is cheaper than sorting.
  if (!std::is_sorted(genes.begin(), genes.end())) std::sort(genes.begin(), genes.end());
  genes.erase(std::unique(genes.begin(), genes.end()), genes.end());
  return genes;
}

}  // namespace

GeneSetLibrary parse_gmt(std::string_view text, std::string name, std::string_view file) {
  if (text.find('\0') != std::string_view::npos)
    throw DataError(fmt::format("The gene-set file {} holds a NUL byte; it is not a .gmt text file.", file));
  GeneSetLibrary library{std::move(name), {}};
  std::unordered_map<std::string, std::size_t> place;  // term -> its index in library.sets
  std::size_t line_number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const auto fields = fields_of(line);
    if (fields[0].empty())
      throw DataError(fmt::format("The gene-set file {} has a term without a name on line {}.", file, line_number));
    GeneSet set{std::string(fields[0]), distinct_genes(fields)};
    const auto [it, added] = place.try_emplace(set.term, library.sets.size());
    if (added)
      library.sets.push_back(std::move(set));
    else
      library.sets[it->second] = std::move(set);
  }
  return library;
}

GeneSetLibrary read_gmt(const std::string& path, std::string name) {
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    throw DataError(fmt::format("The gene-set file {} does not exist.", path));
  if (!std::filesystem::is_regular_file(path, error))
    throw DataError(fmt::format("The gene-set file {} is not a regular file.", path));
  const auto size = std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) throw DataError(fmt::format("The gene-set file {} cannot be read.", path));
  std::string text(size, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size)))
    throw DataError(fmt::format("The gene-set file {} cannot be read.", path));
  return parse_gmt(text, std::move(name), path);
}

}  // namespace kalvora::enrich
