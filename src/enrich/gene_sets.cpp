/*
 * Reads, parses and writes .gmt gene-set files, one term per line as TAB-separated fields: term, a
 * second field that is skipped, then genes. read_gmt checks existence, type and size, reads the
 * whole file and hands the text to parse_gmt, which also parses text from the web service.
 * write_gmt serializes through gmt_text and puts the result in place with a temporary file and a
 * rename.
 */
#include "enrich/gene_sets.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include <fmt/format.h>

#include "errors/errors.h"
#include "errors/stop.h"
#include "table/write_table.h"

namespace kalvora::enrich {

namespace {

// Lines parsed between two looks at the stop request.
constexpr std::size_t lines_between_stop_checks = 4096;

// The fields of one line, split at every TAB.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Empty fields are kept, so "a\t\tb" gives "a", "" and "b", and positions stay fixed. A line
    // without a TAB gives one field.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::vector<std::string> distinct_genes(const std::vector<std::string_view>& fields) {
  std::vector<std::string> genes;
  // Starts at index 2 because field 0 is the term and field 1 is skipped; empty fields are
  // dropped.
  for (std::size_t i = 2; i < fields.size(); ++i)
    if (!fields[i].empty()) genes.emplace_back(fields[i]);
  // Libraries usually list a term's genes sorted already; checking is cheaper than sorting.
  if (!std::is_sorted(genes.begin(), genes.end())) std::sort(genes.begin(), genes.end());
  // Deduplicated after sorting, so each gene counts once per term; "B A B" gives "A B".
  genes.erase(std::unique(genes.begin(), genes.end()), genes.end());
  return genes;
}

// MB here is 1 << 20 bytes, so 1572864 bytes print as "1.5 MB".
std::string megabytes(std::uintmax_t bytes) { return fmt::format("{:g} MB", double(bytes) / (1 << 20)); }

}  // namespace

GeneSetLibrary parse_gmt(std::string_view text, std::string name, std::string_view source) {
  if (text.find('\0') != std::string_view::npos)
    throw DataError(fmt::format("{} holds a NUL byte; it is not a .gmt text file.", source));
  GeneSetLibrary library{std::move(name), {}};
  std::unordered_map<std::string, std::size_t> place;  // term -> its index in library.sets
  std::size_t line_number = 0;
  std::size_t start = 0;
  // Splits on '\n' only, and a trailing '\r' is stripped per line, so CRLF files parse the same. A
  // last line without a newline is still read because end falls back to text.size().
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (++line_number % lines_between_stop_checks == 0) throw_if_stopped();
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank or whitespace-only lines are skipped but still counted, so error line numbers match
    // the file.
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    const auto fields = fields_of(line);
    // fields_of always returns at least one field, so fields[0] exists; it is empty when the line
    // starts with a TAB.
    if (fields[0].empty())
      throw DataError(fmt::format("{} has a term without a name on line {}.", source, line_number));
    GeneSet set{std::string(fields[0]), distinct_genes(fields)};
    // A repeated term replaces the earlier genes but keeps its first position, so the last line
    // wins while the order of first appearance is kept.
    const auto [it, added] = place.try_emplace(set.term, library.sets.size());
    if (added)
      library.sets.push_back(std::move(set));
    else
      library.sets[it->second] = std::move(set);
  }
  return library;
}

GeneSetLibrary read_gmt(const std::string& path, std::string name, std::size_t max_bytes, std::string_view setting) {
  std::error_code error;
  // The error_code overloads do not throw. exists returns false on an error, which is then
  // reported as a missing file.
  if (!std::filesystem::exists(path, error))
    throw DataError(fmt::format("The gene-set file {} does not exist.", path));
  if (!std::filesystem::is_regular_file(path, error))
    throw DataError(fmt::format("The gene-set file {} is not a regular file.", path));
  const auto size = std::filesystem::file_size(path, error);
  // A failed file_size is not reported here; it surfaces through `error` at the open check below.
  if (!error && size > max_bytes)
    throw DataError(fmt::format("The gene-set file {} takes {}, more than the {} a gene-set file may take{}; it was "
                                "not read.",
                                path, megabytes(size), megabytes(max_bytes),
                                setting.empty() ? "" : fmt::format(" ({})", setting)));
  std::ifstream in(path, std::ios::binary);
  if (error || !in) throw DataError(fmt::format("The gene-set file {} cannot be read.", path));
  // Reads exactly the size stat'ed above; the read fails if the file has shrunk since.
  std::string text(size, '\0');
  if (!in.read(text.data(), static_cast<std::streamsize>(size)))
    throw DataError(fmt::format("The gene-set file {} cannot be read.", path));
  return parse_gmt(text, std::move(name), "The gene-set file " + path);
}

std::string gmt_text(const GeneSetLibrary& library) {
  std::string text;
  for (const GeneSet& set : library.sets) {
    text += set.term;
    // This TAB ends the term and leaves an empty second field, and each gene brings its own
    // leading TAB, so genes A and B give "T\t\tA\tB", which parse_gmt reads back.
    text += "\t";
    for (const std::string& gene : set.genes) {
      text += "\t";
      text += gene;
    }
    text += "\n";
  }
  return text;
}

void write_gmt(const GeneSetLibrary& library, const std::string& path) {
  // Written under a temporary name and renamed over the target, so a failed write leaves the
  // target untouched.
  const std::string temporary = temporary_name(path);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    const std::string text = gmt_text(library);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the check catches errors from the final flush as well.
    out.close();
    if (!out) {
      std::remove(temporary.c_str());
      throw DataError(fmt::format("Cannot write the gene-set file {}.", path));
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::remove(temporary.c_str());
    throw DataError(fmt::format("Cannot write the gene-set file {}: {}.", path, error.message()));
  }
}

}  // namespace kalvora::enrich
