// Glycoforms beside the glycosite workbook, found by gene and peptide and linked to the
// glycosite query service.
#include <array>
#include <unordered_set>

#include "callbacks/annotation/annotation.h"
#include "callbacks/annotation/cell_text.h"
#include "callbacks/annotation/markdown_cells.h"

namespace kalvora::callbacks {

namespace {

// One key per (gene, peptide): no field of a table or a feature name holds a NUL byte.
std::string site_key(std::string_view gene, std::string_view peptide) {
  std::string key;
  key.reserve(gene.size() + peptide.size() + 1);
  key.append(gene);
  key += '\0';
  key.append(peptide);
  return key;
}

std::string upper_case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// Every (gene, upper-cased peptide) the workbook lists, so each glycoform is one lookup.
std::unordered_set<std::string> workbook_sites(const Table& glycosites) {
  const Column& genes = glycosites.column("Gene names");
  const Column& peptides = glycosites.column("Glycosite-containing peptides");
  std::unordered_set<std::string> sites;
  sites.reserve(glycosites.n_rows());
  std::string gene, peptide;
  for (std::size_t row = 0; row < glycosites.n_rows(); ++row)
    if (!genes.missing(row) && !peptides.missing(row))
      sites.insert(site_key(cell_text(genes, row, gene), upper_case(cell_text(peptides, row, peptide))));
  return sites;
}

// The six fields of GENE_START_SEQUENCE_SITES_SITE_GLYCAN, or nothing when the name has
// another number of them.
std::optional<std::array<std::string_view, 6>> name_fields(std::string_view name) {
  std::array<std::string_view, 6> fields;
  std::size_t count = 0;
  for (std::size_t start = 0;; ++count) {
    const std::size_t end = name.find('_', start);
    if (count == fields.size()) return std::nullopt;  // a seventh field
    fields[count] = name.substr(start, end == std::string_view::npos ? end : end - start);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (count + 1 != fields.size()) return std::nullopt;
  return fields;
}

std::string glycosite_link(const std::string& address, std::string_view gene, std::string_view sequence) {
  return markdown_link("Brennic", address + "/glycosites/query/?bool=AND&field=gene_names&term=" +
                                      percent_encoded(gene) +
                                      "&bool=AND&field=glycosites_containing_peptides&term=" +
                                      percent_encoded(sequence));
}

}  // namespace

AnnotationTable glycoform_annotation(const std::vector<std::string>& features, const Table& glycosites,
                                     const std::optional<std::string>& glycosite) {
  const std::unordered_set<std::string> sites = workbook_sites(glycosites);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(features.size());
  for (const std::string& feature : features) {
    const auto fields = name_fields(feature);
    if (!fields) {
      rows.push_back({markdown_text(feature), "", "", ""});
      continue;
    }
    const std::string_view gene = (*fields)[0], sequence = (*fields)[2], glycan = (*fields)[5];
    const bool listed = sites.contains(site_key(gene, sequence));
    rows.push_back({markdown_text(gene), markdown_text(sequence), markdown_text(glycan),
                    listed && glycosite ? glycosite_link(*glycosite, gene, sequence) : std::string()});
  }
  return annotation_table({"Gene", "Sequence", "Glycan", "Brennic"}, std::move(rows));
}

}  // namespace kalvora::callbacks
