// The annotation table from features and reference tables: the cases the section must get
// right, each a row of a table.
#include <gtest/gtest.h>

#include "callbacks/annotation/annotation.h"

namespace kalvora::callbacks::testing {
namespace {

// A table of text columns (nullopt for a missing cell), rows numbered as a result table's.
Table text_table(const std::vector<std::string>& columns, const std::vector<std::vector<std::optional<std::string>>>& rows) {
  // Columns are filled from the rows by position, so every row must hold one cell per column. The
  // index labels the rows "0", "1", … in order.
  Table table;
  for (std::size_t r = 0; r < rows.size(); ++r) table.index.push_back(std::to_string(r));
  for (std::size_t c = 0; c < columns.size(); ++c) {
    std::vector<std::optional<std::string>> cells;
    // Takes the c-th cell of each row, turning rows into one column's cells.
    for (const auto& row : rows) cells.push_back(row[c]);
    table.add_column(columns[c], Column::of_texts(std::move(cells)));
  }
  return table;
}

// Five rows cover these cases: two genes in one cell, ABC listed again in a later row, missing
// cells, a row without gene names, and markup characters with a TAB between genes.
const Table proteins = text_table(
    {"Entry", "Gene names", "Protein names", "Organism"},
    {{"P00001", "ABC DEF", "Alpha protein (fragment) (isoform 2)", "Homo sapiens (Human)"},
     {"P00002", "GHI", std::nullopt, std::nullopt},
     {"P00003", "ABC", "Later alpha", "Homo sapiens (Human)"},
     {"P00004", std::nullopt, "No gene", "Homo sapiens (Human)"},
     {"P0)&#5", "JK)&L\tMNO", "Odd () (x", "Homo sapiens (Human)"}});

// The links expected below are this address, then "/uniprot/", then the entry percent-encoded.
constexpr const char* uniprot = "https://u.example";

TEST(ProteinAnnotation, RecordsAndColumnsAsTheTableTakesThem) {
  // DEF is found as the second gene of "ABC DEF". XYZ is found nowhere and still gets a record of
  // empty cells.
  const AnnotationTable table = protein_annotation({"DEF", "XYZ"}, proteins, uniprot);
  // Gene comes first, then the reference table's own columns in their order, then UniProt.
  EXPECT_EQ(table.columns, make_glycosite_table_columns({"Gene", "Entry", "Gene names", "Protein names", "Organism",
                                                         "UniProt"}));
  // Parenthesised groups leave the protein names: "Alpha protein (fragment) (isoform 2)" becomes
  // "Alpha protein  ", keeping the space before each group. The organism keeps its parentheses,
  // escaped.
  const Json expected = Json::parse(R"json([
    {"Gene": "DEF", "Entry": "P00001", "Gene names": "ABC DEF", "Protein names": "Alpha protein  ",
     "Organism": "Homo sapiens \\(Human\\)", "UniProt": "[UniProt](https://u.example/uniprot/P00001)"},
    {"Gene": "XYZ", "Entry": "", "Gene names": "", "Protein names": "", "Organism": "", "UniProt": ""}])json");
  // ASSERT, so the key check below never reads from a record that is not there.
  ASSERT_EQ(table.records, expected);
  // Keys in column order, as the page lists them.
  std::vector<std::string> keys;
  // Equality above need not compare member order, so the first record's keys are read back as it
  // iterates them and checked against the column order.
  for (const auto& [key, value] : table.records[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"Gene", "Entry", "Gene names", "Protein names", "Organism", "UniProt"}));
}

struct ProteinCase {
  const char* what;
  const char* feature;
  const char* entry;          // "" for a row of empty cells
  const char* protein_names;  // as shown
  const char* organism;
  const char* link;
};

TEST(ProteinAnnotation, Cases) {
  // The organism cell is only escaped, unlike the protein names, which lose their parenthesised
  // groups.
  const char* human = "Homo sapiens \\(Human\\)";  // only the protein names lose their parentheses
  // ABC is in P00001 and P00003 and resolves to P00003, so a later row overrides an earlier one.
  // "abc" finds nothing, so lookup is case-sensitive. "No" matches only a protein name, and a row
  // without gene names is never found. "JK)&L\tMNO" splits at the TAB into "JK)&L" and "MNO". In
  // "Odd () (x" neither the empty pair nor the unclosed one is removed. The entry is escaped in
  // its cell and percent-encoded in its link: ")" becomes %29, "&" %26, "#" %23.
  const ProteinCase cases[] = {
      {"first of two genes in one cell", "DEF", "P00001", "Alpha protein  ", human,
       "[UniProt](https://u.example/uniprot/P00001)"},
      {"a later row wins a gene", "ABC", "P00003", "Later alpha", human,
       "[UniProt](https://u.example/uniprot/P00003)"},
      {"missing cells are empty, not nan", "GHI", "P00002", "", "", "[UniProt](https://u.example/uniprot/P00002)"},
      {"genes split at a TAB too; no part closes", "MNO", "P0\\)\\&\\#5", "Odd \\(\\) \\(x", human,
       "[UniProt](https://u.example/uniprot/P0%29%26%235)"},
      {"unknown protein", "XYZ", "", "", "", ""},
      {"case counts", "abc", "", "", "", ""},
      {"a row without gene names names nothing", "No", "", "", "", ""},
  };
  std::vector<std::string> features;
  for (const ProteinCase& c : cases) features.push_back(c.feature);
  // One record per feature comes back in feature order, unmatched ones included.
  const AnnotationTable table = protein_annotation(features, proteins, uniprot);
  // ASSERT keeps the indexing of records below in range.
  ASSERT_EQ(table.records.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const ProteinCase& c = cases[i];
    const Json& record = table.records[i];
    EXPECT_EQ(record["Gene"], c.feature) << c.what;
    EXPECT_EQ(record["Entry"], c.entry) << c.what;
    EXPECT_EQ(record["Protein names"], c.protein_names) << c.what;
    EXPECT_EQ(record["Organism"], c.organism) << c.what;
    EXPECT_EQ(record["UniProt"], c.link) << c.what;
  }
}

// A gene holding ")" and "&" is shown escaped and linked with its value encoded, so the link
// neither ends early nor adds a query field.
TEST(ProteinAnnotation, GeneWithLinkCharactersStaysInsideItsCell) {
  // The Gene cell and the Gene names cell are both escaped. The entry "Q9(1)" is percent-encoded
  // only in the link.
  const Table table = text_table({"Entry", "Gene names"}, {{"Q9(1)", "A)B&C"}});
  const Json record = protein_annotation({"A)B&C"}, table, uniprot).records[0];
  EXPECT_EQ(record["Gene"], "A\\)B\\&C");
  EXPECT_EQ(record["Gene names"], "A\\)B\\&C");
  EXPECT_EQ(record["UniProt"], "[UniProt](https://u.example/uniprot/Q9%281%29)");
}

TEST(ProteinAnnotation, WithoutEntryColumnNoLink) {
  const Table table = text_table({"Gene names", "Protein names"}, {{"ABC", "Alpha (a)"}});
  // Without an Entry column the record has no Entry key, and UniProt is empty. "Alpha (a)" still
  // loses its group.
  const AnnotationTable annotated = protein_annotation({"ABC"}, table, uniprot);
  EXPECT_EQ(annotated.records, Json::parse(R"([{"Gene": "ABC", "Gene names": "ABC", "Protein names": "Alpha ",
                                                "UniProt": ""}])"));
}

// The rows cover a lower-case peptide, a gene and peptide with markup characters, a row without a
// gene and a row without a peptide. Note is a column the annotation never shows.
const Table glycosites = text_table({"Gene names", "Glycosite-containing peptides", "Note"},
                                    {{"ABC", "pepnkt", "lower case in the workbook"},
                                     {"ABC", "QQNGS", "x"},
                                     {"A)B&C", "PEP#NK", "x"},
                                     {std::nullopt, "LONENK", "no gene"},
                                     {"GHI", std::nullopt, "no peptide"}});

constexpr const char* site = "https://g.example";

struct GlycoformCase {
  const char* what;
  const char* feature;
  // Expected values in column order: Gene, Sequence, Glycan, Brennic.
  Json row;  // Gene, Sequence, Glycan, Brennic
};

TEST(GlycoformAnnotation, Cases) {
  // The query pairs the gene with the peptide as the workbook holds it upper-cased. Both terms are
  // percent-encoded.
  const std::string link = "[Brennic](https://g.example/glycosites/query/?bool=AND&field=gene_names&term=ABC"
                           "&bool=AND&field=glycosites_containing_peptides&term=PEPNKT)";
  // A feature splits at "_" into six fields. Gene, Sequence and Glycan are the first, third and
  // sixth: "ABC_10_PEPNKT_1_11_N4H5F1S2G0" gives ABC, PEPNKT, N4H5F1S2G0. With five or seven
  // fields the whole feature, escaped, fills Gene and the rest stay empty. A link needs gene and
  // peptide in the same workbook row, so DEF with QQNGS, listed under ABC, gets none. The
  // feature's own sequence is not upper-cased, and a missing cell never equals the text "nan" or
  // "NAN".
  const GlycoformCase cases[] = {
      {"matched, the workbook upper-cased", "ABC_10_PEPNKT_1_11_N4H5F1S2G0", {"ABC", "PEPNKT", "N4H5F1S2G0", link}},
      {"another glycan shares the link", "ABC_10_PEPNKT_1_11_N2H9F0S0G0", {"ABC", "PEPNKT", "N2H9F0S0G0", link}},
      {"lower-case sequence matches nothing", "ABC_10_pepnkt_1_11_N2H9F0S0G0", {"ABC", "pepnkt", "N2H9F0S0G0", ""}},
      {"unmatched peptide keeps its row", "ABC_10_PEPNKR_1_11_N2H9F0S0G0", {"ABC", "PEPNKR", "N2H9F0S0G0", ""}},
      {"gene of another row", "DEF_1_QQNGS_1_3_N4H5F0S0G0", {"DEF", "QQNGS", "N4H5F0S0G0", ""}},
      {"workbook row without a gene", "nan_1_LONENK_1_3_N4H5F0S0G0", {"nan", "LONENK", "N4H5F0S0G0", ""}},
      {"workbook row without a peptide", "GHI_1_NAN_1_3_N4H5F0S0G0", {"GHI", "NAN", "N4H5F0S0G0", ""}},
      {"five fields", "ABC_10_PEPNKT_1_N4H5F1S2G0", {"ABC\\_10\\_PEPNKT\\_1\\_N4H5F1S2G0", "", "", ""}},
      {"seven fields", "ABC_10_PEPNKT_1_11_N4H5_X", {"ABC\\_10\\_PEPNKT\\_1\\_11\\_N4H5\\_X", "", "", ""}},
      {"gene with ) and &", "A)B&C_5_PEP#NK_1_7_N4H5F0S0G0",
       {"A\\)B\\&C", "PEP\\#NK", "N4H5F0S0G0",
        "[Brennic](https://g.example/glycosites/query/?bool=AND&field=gene_names&term=A%29B%26C"
        "&bool=AND&field=glycosites_containing_peptides&term=PEP%23NK)"}},
  };
  std::vector<std::string> features;
  for (const GlycoformCase& c : cases) features.push_back(c.feature);
  const AnnotationTable table = glycoform_annotation(features, glycosites, site);
  // The columns are fixed; the workbook's own columns, such as Note, do not appear.
  EXPECT_EQ(table.columns, make_glycosite_table_columns({"Gene", "Sequence", "Glycan", "Brennic"}));
  ASSERT_EQ(table.records.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Json& row = cases[i].row;
    // The whole record is compared, so any extra key fails the case.
    EXPECT_EQ(table.records[i], Json({{"Gene", row[0]}, {"Sequence", row[1]}, {"Glycan", row[2]}, {"Brennic", row[3]}}))
        << cases[i].what;
  }
}

TEST(GlycoformAnnotation, WithoutAddressLinksStayEmpty) {
  // With no address even a matched glycoform gets an empty link.
  const AnnotationTable table = glycoform_annotation({"ABC_10_PEPNKT_1_11_N4H5F1S2G0"}, glycosites, std::nullopt);
  EXPECT_EQ(table.records, Json::parse(R"([{"Gene": "ABC", "Sequence": "PEPNKT", "Glycan": "N4H5F1S2G0",
                                           "Brennic": ""}])"));
}

TEST(AnnotationTable, PlaceholderAndColumnSpecs) {
  const AnnotationTable placeholder = build_default_table();
  EXPECT_EQ(placeholder.records, Json::parse(R"([{"Gene": "G1", "Protein": "P1"}, {"Gene": "G2", "Protein": "P2"}])"));
  // Each column spec uses its label as both name and id, cannot be deleted or selected, and shows
  // text as markdown.
  EXPECT_EQ(placeholder.columns.dump(),
            R"([{"name":"Gene","id":"Gene","deletable":false,"selectable":false,"type":"text","presentation":"markdown"},)"
            R"({"name":"Protein","id":"Protein","deletable":false,"selectable":false,"type":"text","presentation":"markdown"}])");
  // No labels yield an empty JSON array.
  EXPECT_EQ(make_glycosite_table_columns({}), Json::array());
}

}  // namespace
}  // namespace kalvora::callbacks::testing
