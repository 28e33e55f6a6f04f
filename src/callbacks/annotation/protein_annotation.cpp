// Proteins beside the protein annotation table, found by gene symbol and linked to UniProt.
#include <unordered_map>

#include "callbacks/annotation/annotation.h"
#include "callbacks/annotation/cell_text.h"
#include "callbacks/annotation/markdown_cells.h"

namespace kalvora::callbacks {

namespace {

// The white space a regular expression's "\s" matches in ASCII text.
bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f'); }

// The symbol -> row map: a row's gene names are split at runs of white space, and a later row
// takes a symbol from an earlier one.
std::unordered_map<std::string, std::size_t> gene_rows(const Column& genes) {
  std::unordered_map<std::string, std::size_t> rows;
  rows.reserve(genes.size() * 2);
  std::string scratch;
  for (std::size_t row = 0; row < genes.size(); ++row) {
    if (genes.missing(row)) continue;
    const std::string_view names = cell_text(genes, row, scratch);
    std::size_t pos = 0;
    while (pos < names.size()) {
      while (pos < names.size() && is_blank(names[pos])) ++pos;
      const std::size_t start = pos;
      while (pos < names.size() && !is_blank(names[pos])) ++pos;
      if (pos > start) rows.insert_or_assign(std::string(names.substr(start, pos - start)), row);
    }
  }
  return rows;
}

// The protein names without their parenthesised parts: "(", at least one character and the
// nearest ")" after it, none of them a line break. What surrounds a removed part stays.
std::string without_parentheses(std::string_view names) {
  std::string out;
  out.reserve(names.size());
  std::size_t pos = 0;
  while (pos < names.size()) {
    const std::size_t open = names.find('(', pos);
    if (open == std::string_view::npos) break;
    std::size_t close = std::string_view::npos;
    if (open + 1 < names.size() && names[open + 1] != '\n') {
      const std::size_t end = names.find_first_of(")\n", open + 2);
      if (end != std::string_view::npos && names[end] == ')') close = end;
    }
    if (close == std::string_view::npos) {  // no part starts here; the "(" is text
      out.append(names.substr(pos, open + 1 - pos));
      pos = open + 1;
      continue;
    }
    out.append(names.substr(pos, open - pos));
    pos = close + 1;
  }
  out.append(names.substr(std::min(pos, names.size())));
  return out;
}

// A cell as the table shows it: missing is empty, anything else its text, escaped.
std::string shown_cell(const Column& column, std::size_t row, bool protein_names) {
  if (column.missing(row)) return {};
  std::string scratch;
  const std::string_view text = cell_text(column, row, scratch);
  return protein_names ? markdown_text(without_parentheses(text)) : markdown_text(text);
}

// The row's link to its UniProt entry page; empty without an entry.
std::string uniprot_cell(const Column* entries, std::size_t row, const std::string& entry_address) {
  if (!entries || entries->missing(row)) return {};
  std::string scratch;
  return markdown_link("UniProt", entry_address + percent_encoded(cell_text(*entries, row, scratch)));
}

}  // namespace

AnnotationTable protein_annotation(const std::vector<std::string>& features, const Table& proteins,
                                   std::string_view uniprot) {
  const auto genes = gene_rows(proteins.column("Gene names"));
  const auto protein_names = proteins.find_column("Protein names");
  const auto entry_column = proteins.find_column("Entry");
  const Column* entries = entry_column ? &proteins.data[*entry_column] : nullptr;
  const std::string entry_address = std::string(uniprot) + "/uniprot/";

  std::vector<std::vector<std::string>> rows;
  rows.reserve(features.size());
  for (const std::string& feature : features) {
    std::vector<std::string> cells;
    cells.reserve(proteins.n_cols() + 2);
    cells.push_back(markdown_text(feature));
    const auto found = genes.find(feature);
    if (found == genes.end()) {
      cells.resize(proteins.n_cols() + 2);
    } else {
      const std::size_t row = found->second;
      for (std::size_t c = 0; c < proteins.n_cols(); ++c)
        cells.push_back(shown_cell(proteins.data[c], row, c == protein_names));
      cells.push_back(uniprot_cell(entries, row, entry_address));
    }
    rows.push_back(std::move(cells));
  }

  std::vector<std::string> columns{"Gene"};
  columns.insert(columns.end(), proteins.columns.begin(), proteins.columns.end());
  columns.emplace_back("UniProt");
  return annotation_table(columns, std::move(rows));
}

}  // namespace kalvora::callbacks
