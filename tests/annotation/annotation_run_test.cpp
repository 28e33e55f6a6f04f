// The annotation table of a source, from its preprocessed matrix and the reference data.
#include <gtest/gtest.h>

#include "annotation_files.h"
#include "callbacks/annotation/annotation.h"
#include "errors/errors.h"

namespace kalvora::callbacks::testing {
namespace {

// Made-up base addresses: the expected links below are built from them, which shows that the table
// takes its link bases from the request and not from fixed addresses.
const LinkSites sites{"https://u.example", "https://g.example"};

class AnnotationRun : public AnnotationFiles {
 protected:
  // The reference data is read from the fixture's database folder, so each test controls it
  // through write_proteins and write_workbook.
  AnnotationTable annotate(const std::string& source, const LinkSites& links = sites) const {
    return update_annotation_table(project(), {source, database.string(), links});
  }
  // The message of the error the annotation raises, checked to be of kind `Error`.
  template <typename Error>
  std::string failure(const std::string& source) const {
    // Returns the message only when `Error` is thrown. Another exception, or none, records a
    // failure and returns an empty string, so the caller's EXPECT_EQ or EXPECT_NE on the message
    // fails as well.
    try {
      annotate(source);
    } catch (const Error& e) {
      return e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << source << ": wrong kind of error: " << e.what();
      return {};
    }
    ADD_FAILURE() << source << ": no error";
    return {};
  }
};

std::vector<std::string> column(const AnnotationTable& table, const std::string& name) {
  std::vector<std::string> values;
  // Every record must hold `name` as a string; otherwise at() or get() throws and the test errors
  // out.
  for (const Json& record : table.records) values.push_back(record.at(name).get<std::string>());
  return values;
}

TEST_F(AnnotationRun, ProteinsInMatrixOrderLinkedToUniProt) {
  // NOPE is absent from the protein table: its row stays, in matrix order, with an empty name and
  // link, while the rows keep the matrix's order rather than the table's.
  preprocess("Protein", {"TP53", "NOPE", "EGFR"});
  write_proteins("Entry\tGene names\tProtein names\nP04637\tTP53 P53\tCellular tumor antigen p53 (Antigen NY-CO-13)\n"
                 "P00533\tEGFR ERBB ERBB1\tEpidermal growth factor receptor\n");
  const AnnotationTable table = annotate("Protein");
  EXPECT_EQ(column(table, "Gene"), (std::vector<std::string>{"TP53", "NOPE", "EGFR"}));
  // Shows that the parenthesized part of the protein name is dropped and the space before it kept:
  // "Cellular tumor antigen p53 (Antigen NY-CO-13)" becomes "Cellular tumor antigen p53 ".
  EXPECT_EQ(column(table, "Protein names"),
            (std::vector<std::string>{"Cellular tumor antigen p53 ", "", "Epidermal growth factor receptor"}));
  EXPECT_EQ(column(table, "UniProt"), (std::vector<std::string>{"[UniProt](https://u.example/uniprot/P04637)", "",
                                                                "[UniProt](https://u.example/uniprot/P00533)"}));
}

TEST_F(AnnotationRun, GlycoformsMatchedAgainstTheWorkbookSheet) {
  // The workbook lists "aangt" in lower case, yet both TP53 AANGT glycoforms link to it. The third
  // glycoform finds no link because its peptide appears in the workbook only under EGFR, not TP53.
  // The Glycan column takes each feature's last underscore-separated part.
  preprocess("Glycoform", {"TP53_5_AANGT_1_7_N4H5F0S0G0", "TP53_5_AANGT_1_7_N4H5F1S0G0", "TP53_9_CCNKS_1_11_N2H5F0S0G0"});
  write_workbook({"Gene names", "Glycosite-containing peptides"}, {{"TP53", "aangt"}, {"EGFR", "CCNKS"}});
  const AnnotationTable table = annotate("Glycoform");
  const std::string link = "[Brennic](https://g.example/glycosites/query/?bool=AND&field=gene_names&term=TP53"
                           "&bool=AND&field=glycosites_containing_peptides&term=AANGT)";
  EXPECT_EQ(column(table, "Brennic"), (std::vector<std::string>{link, link, ""}));
  EXPECT_EQ(column(table, "Glycan"), (std::vector<std::string>{"N4H5F0S0G0", "N4H5F1S0G0", "N2H5F0S0G0"}));
  // Without an address the rows stay, their links empty.
  EXPECT_EQ(column(annotate("Glycoform", {"https://u.example", std::nullopt}), "Brennic"),
            (std::vector<std::string>{"", "", ""}));
}

// Any other source is the placeholder, whatever the project and the reference folder hold.
TEST_F(AnnotationRun, OtherSourcesGetThePlaceholderReadingNothing) {
  // No preprocessing or reference files exist in this test, so these sources are answered without
  // reading any.
  for (const char* source : {"mRNA", "NA", ""})
    EXPECT_EQ(annotate(source).records, build_default_table().records) << source;
}

TEST_F(AnnotationRun, FailuresNameWhatToFix) {
  const std::string folder = database.string();
  // Nothing preprocessed yet.
  EXPECT_NE(failure<DataError>("Protein").find("run the preprocessing first"), std::string::npos);
  preprocess("Protein", {"TP53"});
  preprocess("Glycoform", {"TP53_5_AANGT_1_7_N4H5F0S0G0"});
  // Both matrices now exist but the database folder is still empty, so each source fails on its
  // own reference file, and the message names the folder.
  EXPECT_EQ(failure<DataError>("Protein"),
            "The protein annotation table protein.txt in the reference-data folder " + folder + " does not exist");
  EXPECT_EQ(failure<DataError>("Glycoform"),
            "The glycosite workbook brennic_human_2016.xlsx in the reference-data folder " + folder +
                " does not exist. The glycosite workbook does not come with Kalvora: put it in that folder under "
                "that name, or serve with --database-dir naming a copy of that folder that holds it.");

  write_proteins("Entry\tGenes\nP04637\tTP53\n");
  EXPECT_EQ(failure<DataError>("Protein"), "The protein annotation table protein.txt in the reference-data folder " +
                                               folder + " has no column 'Gene names'");
  // A column named "Gene" is refused even when "Gene names" is present as well.
  write_proteins("Gene\tGene names\nx\tTP53\n");
  EXPECT_NE(failure<DataError>("Protein").find("has a column 'Gene'"), std::string::npos);

  write_workbook({"Gene names", "Peptides"}, {{"TP53", "AANGT"}});
  EXPECT_EQ(failure<DataError>("Glycoform"), "The glycosite workbook brennic_human_2016.xlsx in the reference-data "
                                             "folder " + folder + " has no column 'Glycosite-containing peptides'");
  // The header is right but the sheet is named "Sheet1": the message names both the workbook's
  // full path and the sheet it expected.
  write_workbook({"Gene names", "Glycosite-containing peptides"}, {{"TP53", "AANGT"}}, "Sheet1");
  const std::string no_sheet = failure<DataError>("Glycoform");
  EXPECT_NE(no_sheet.find(folder + "/brennic_human_2016.xlsx"), std::string::npos) << no_sheet;
  EXPECT_NE(no_sheet.find("Glycosite and glycoprotein DB"), std::string::npos) << no_sheet;
}

TEST_F(AnnotationRun, SourceTheProjectDoesNotHaveIsAnInputError) {
  // This project's settings have no Glycoform or Protein entry, so asking for "Protein" is an
  // InputError rather than the DataError of missing files.
  Project other("OutDir=" + out.string() + "\tMeta=" + (root / "info.txt").string());
  EXPECT_THROW(update_annotation_table(other, {"Protein", database.string(), sites}), InputError);
}

}  // namespace
}  // namespace kalvora::callbacks::testing
