// The .gmt reader and the local over-representation test, against scipy.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "enrich/enrich.h"
#include "errors/errors.h"
#include "reference_values.h"

namespace kalvora::enrich {
namespace {

using testing::agrees;
using testing::reference;
using testing::reference_number;

std::vector<std::string> texts(const nlohmann::ordered_json& values) {
  std::vector<std::string> out;
  for (const auto& v : values) out.push_back(v.get<std::string>());
  return out;
}

// Every row and column of `result` against the scipy rows (genes compared when given).
void expect_rows(const Table& result, const nlohmann::ordered_json& rows, const std::string& library) {
  ASSERT_EQ(result.columns, (std::vector<std::string>{"Gene_set", "Term", "Overlap", "P-value", "Adjusted P-value",
                                                      "Odds Ratio", "Genes"}));
  ASSERT_EQ(result.n_rows(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    SCOPED_TRACE(row["term"].get<std::string>());
    EXPECT_EQ(result.index[i], std::to_string(i));
    EXPECT_EQ(result.column("Gene_set").text(i), library);
    EXPECT_EQ(result.column("Term").text(i), row["term"]);
    EXPECT_EQ(result.column("Overlap").text(i), row["overlap"]);
    EXPECT_TRUE(agrees(result.column("P-value").number(i), reference_number(row["p"]))) << "p-value";
    EXPECT_TRUE(agrees(result.column("Adjusted P-value").number(i), reference_number(row["adjusted"]))) << "adjusted";
    EXPECT_TRUE(agrees(result.column("Odds Ratio").number(i), reference_number(row["odds"]))) << "odds ratio";
    if (row.contains("genes")) {
      EXPECT_EQ(result.column("Genes").text(i), row["genes"]);
    }
  }
}

// The small library holds every quirk of the format (a CRLF line, blank lines, an empty gene
// field, a repeated gene, a term named twice, a term without genes) and every edge of the
// test: a term inside the list and the list inside a term (infinite odds), a term and a list
// reaching outside the universe (counted inside it only), a term without hits (not reported).
TEST(OverRepresentation, SmallLibraryMatchesScipy) {
  const auto& ref = reference()["small"];
  const GeneSetLibrary library = read_gmt(std::string(KALVORA_TEST_DATA) + "/small.gmt", "small", 1 << 20);
  std::vector<std::string> terms;
  for (const GeneSet& set : library.sets) terms.push_back(set.term);
  EXPECT_EQ(terms, (std::vector<std::string>{"TERM_A", "TERM_B", "TERM_C", "TERM_D", "TERM_E", "TERM_F", "TERM_G"}));
  EXPECT_EQ(library.sets[0].genes, (std::vector<std::string>{"G1", "G11", "G12", "G13", "G2", "G3"}));
  EXPECT_EQ(library.sets[2].genes, (std::vector<std::string>{"G10", "G8", "G9"}));
  expect_rows(over_representation(texts(ref["genes"]), texts(ref["universe"]), library), ref["rows"], "small");
}

// Terms mostly made of genes the matrix does not hold: a term with 26 of a 60-gene list among
// 631 genes, 31 of them in a 400-gene universe, has p near 1e-19; small terms padded with
// outside genes are not diluted by them.
TEST(OverRepresentation, TermsReachingOutsideTheUniverseMatchScipy) {
  const auto& ref = reference()["outside"];
  GeneSetLibrary library{"outside", {}};
  for (const auto& [term, members] : ref["sets"].items()) {
    GeneSet set{term, texts(members)};
    std::sort(set.genes.begin(), set.genes.end());
    library.sets.push_back(std::move(set));
  }
  const Table result = over_representation(texts(ref["genes"]), texts(ref["universe"]), library);
  expect_rows(result, ref["rows"], "outside");
  EXPECT_LT(result.column("P-value").number(0), 1e-18);
}

// Realistic sizes, down to p-values near 1e-100.
TEST(OverRepresentation, GeneratedLibraryMatchesScipy) {
  const auto& ref = reference()["generated"];
  auto name = [](int n) { return fmt::format("GENE{:04}", n); };
  GeneSetLibrary library{"generated", {}};
  for (const auto& [term, members] : ref["sets"].items()) {
    GeneSet set{term, {}};
    for (const auto& n : members) set.genes.push_back(name(n.get<int>()));
    std::sort(set.genes.begin(), set.genes.end());
    library.sets.push_back(std::move(set));
  }
  std::vector<std::string> genes, universe;
  for (const auto& n : ref["genes"]) genes.push_back(name(n.get<int>()));
  for (int n = 0; n < ref["universe"].get<int>(); ++n) universe.push_back(name(n));
  expect_rows(over_representation(genes, universe, library), ref["rows"], "generated");
}

TEST(OverRepresentation, ListWithoutNamesGivesTheColumnsAndNoRows) {
  const GeneSetLibrary library = parse_gmt("T\t\tA\tB\n", "lib", "lib.gmt");
  using Names = std::vector<std::string>;
  // No name at all, blank names, a name outside the universe (though in the term), a name in
  // the universe but in no term.
  for (const Names& genes : {Names{}, Names{"", ""}, Names{"B"}, Names{"C"}}) {
    const Table result = over_representation(genes, Names{"A", "C"}, library);
    EXPECT_EQ(result.n_rows(), 0u);
    EXPECT_EQ(result.n_cols(), 7u);
  }
}

TEST(GmtReader, MalformedFilesAreDataErrorsNamingTheFile) {
  using namespace std::string_literals;
  const std::pair<std::string, const char*> cases[] = {
      {"A\t\tx\n\tdesc\tG1\n"s, "lib.gmt has a term without a name on line 2"},
      {"A\t\tG1\0G2\n"s, "lib.gmt holds a NUL byte"},
  };
  for (const auto& [text, said] : cases) {
    SCOPED_TRACE(said);
    try {
      parse_gmt(text, "lib", "lib.gmt");
      ADD_FAILURE() << "no error";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(said), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(read_gmt("/nonexistent/sets.gmt", "sets", 1 << 20), DataError);
  EXPECT_THROW(read_gmt(KALVORA_TEST_DATA, "data", 1 << 20), DataError);  // a folder
  // A file above the cap is refused before it is read, naming the setting.
  const std::string small = std::string(KALVORA_TEST_DATA) + "/small.gmt";
  try {
    read_gmt(small, "small", 400, "--max-gene-set-mb");
    ADD_FAILURE() << "no error";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()), "The gene-set file " + small + " takes " +
                                         fmt::format("{:g}", 445.0 / (1 << 20)) + " MB, more than the " +
                                         fmt::format("{:g}", 400.0 / (1 << 20)) +
                                         " MB a gene-set file may take (--max-gene-set-mb); it was not read.");
  }
  EXPECT_TRUE(parse_gmt("", "empty", "empty.gmt").sets.empty());
}

}  // namespace
}  // namespace kalvora::enrich
