#pragma once
// The gene symbols the demo draws its feature names from, and the gene groups that carry its
// built-in biology.

#include <string>
#include <string_view>
#include <vector>

namespace kalvora::demo {

// Human protein-coding gene symbols, one a line, sorted (compiled in from gene_symbols.txt).
std::string_view gene_symbols_text();
// The symbols of gene_symbols_text() as a list.
std::vector<std::string> gene_pool();

// The 78 N-glycosylation enzymes of database/glycosylation_enzymes_20210826.xlsx, in sheet
// order; the demo protein source lists every one so the enzyme analyses have data.
const std::vector<std::string>& enzyme_genes();
// Acute-phase response and complement activation genes: raised in tumours.
const std::vector<std::string>& inflammation_genes();
// Collagen fibril organization genes: lowered in tumours.
const std::vector<std::string>& collagen_genes();
// Fibrinolysis genes: raised in late-stage tumours.
const std::vector<std::string>& fibrinolysis_genes();

}  // namespace kalvora::demo
