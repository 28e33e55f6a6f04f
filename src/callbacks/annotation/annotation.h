#pragma once
// The annotation table: the features of one source, one row each, beside what a reference file
// says about them. Proteins are looked up in the protein annotation table and linked to their
// UniProt entry; glycoforms are looked up in the glycosite workbook and linked to the glycosite
// query service. The table is what the page's DataTable takes: records and column specs, every
// cell markdown text (plain values escaped, links with percent-encoded query values).
//
// Nothing here reads or writes a file but update_annotation_table, which reads the source's
// preprocessed matrix and one reference file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"
#include "table/table.h"

namespace kalvora::callbacks {

struct AnnotationTable {
  // One object per row, its keys the column names in column order, every value text.
  Json records = Json::array();
  // make_glycosite_table_columns of the column names.
  Json columns = Json::array();
};

// The sites the link cells point to: scheme and host, without a trailing "/".
struct LinkSites {
  std::string uniprot;
  // No public service exists: without an address, glycosite link cells stay empty.
  std::optional<std::string> glycosite;
};

// One column description per name, in order: {"name", "id", "deletable": false, "selectable": false,
// "type": "text", "presentation": "markdown"}.
Json make_glycosite_table_columns(const std::vector<std::string>& columns);

// The placeholder: columns "Gene" and "Protein", rows (G1, P1) and (G2, P2).
AnnotationTable build_default_table();

// Rows of markdown cells (one text per column) under `columns`.
AnnotationTable annotation_table(const std::vector<std::string>& columns, std::vector<std::vector<std::string>> rows);

// Columns "Gene", every column of `proteins` in order, then "UniProt"; one row per feature.
// The proteins' "Gene names" (symbols separated by white space) name the rows: a feature that
// is one of a row's symbols, compared exactly, shows that row (a later row wins a symbol), its
// "Protein names" without parenthesised parts ("(" at least one character and the nearest ")";
// the blanks around stay) and a link to `uniprot` + "/uniprot/" + its "Entry" (empty without an
// entry); any other feature shows empty cells. Rows without gene names name nothing. Missing
// cells are empty text. `proteins` must have the column "Gene names".
AnnotationTable protein_annotation(const std::vector<std::string>& features, const Table& proteins,
                                   std::string_view uniprot);

// Columns "Gene", "Sequence", "Glycan", "Brennic" (the glycosite link); one row per feature,
// named GENE_START_SEQUENCE_SITES_SITE_GLYCAN. The link is made when the workbook has a row whose
// "Gene names" is the gene and whose "Glycosite-containing peptides", upper-cased, is the
// sequence as written (a lower-case sequence matches nothing); rows missing either are no
// glycosite. The link goes to `glycosite` + "/glycosites/query/?bool=AND&field=gene_names&term="
// gene "&bool=AND&field=glycosites_containing_peptides&term=" sequence, and glycans of one
// peptide share it. Without a glycosite address the link cell is
// empty. A name that is not six fields joined by "_" gives a row of its name as "Gene" and
// empty cells. `glycosites` must have both columns.
AnnotationTable glycoform_annotation(const std::vector<std::string>& features, const Table& glycosites,
                                     const std::optional<std::string>& glycosite);

// What the page asks for.
struct AnnotationRequest {
  std::string source;        // a key of the project
  std::string database_dir;  // the reference-data folder
  LinkSites sites;
};

// "Protein" and "Glycoform" annotate their preprocessed matrix's features; any other source
// gets the placeholder, reading nothing. InputError naming the dropdown for a source the
// project does not have; DataError for a source not preprocessed yet or a reference file that
// is missing, unreadable or lacks its columns (naming the file and its folder).
AnnotationTable update_annotation_table(const Project& project, const AnnotationRequest& request);

}  // namespace kalvora::callbacks
