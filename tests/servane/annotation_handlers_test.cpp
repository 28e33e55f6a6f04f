// The annotation card through the web layer: which table each choice shows, and failures shown
// on the card's message line.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "dashboard_fixture.h"
#include "web/process/resources.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

// The two-row table expected whenever no offered source with reference data is chosen; its two
// keys match the two columns the first test checks.
const Json placeholder = Json::parse(R"([{"Gene": "G1", "Protein": "P1"}, {"Gene": "G2", "Protein": "P2"}])");

// Builds dropdown options in the page's shape, each source as both label and value:
// offered({"Other"}) gives [{"label":"Other","value":"Other"}], and offered({}) gives an empty
// array, unlike the null Json() case tested below.
Json offered(std::initializer_list<const char*> sources) {
  Json options = Json::array();
  for (const char* source : sources) options.push_back({{"label", source}, {"value", source}});
  return options;
}

class AnnotationHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Preprocessing runs first so the Protein matrix exists before any annotation request reads
    // its features.
    dash.answer("preprocess-source-dropdown.options");  // preprocesses both sources
    fs::create_directories(database);
    // Only P1 and P3 are listed, so F01 matches P1 through "F01 X1", F03 matches P3, and F02
    // matches nothing, as the protein test checks.
    std::ofstream(database / "protein.txt") << "Entry\tGene names\tProtein names\nP1\tF01 X1\tFirst (one)\nP3\tF03\tThird\n";
    // The database folder is process-wide state, so it is saved here and restored in TearDown;
    // otherwise later tests would read this project's folder.
    previous = web::database_dir();
    web::set_database_dir(database);
  }
  void TearDown() override { web::set_database_dir(previous); }

  // The handler compares the chosen source against the options the page offers, so both travel
  // together in every request.
  std::map<std::string, Json> values(const Json& source, const Json& options) const {
    return {{"annotation-source-dropdown.value", source}, {"preprocess-source-dropdown.options", options}};
  }
  Json table(const Json& source, const Json& options) const {
    return dash.answer("annotation-id-datatable.data", values(source, options));
  }

  // Member order matters: dash and database are built from project, which must already exist.
  SmallProject project{"annotation"};
  Dashboard dash{project.paths};
  fs::path database = project.root / "database";
  fs::path previous;
};

TEST_F(AnnotationHandlers, PlaceholderUnlessAnOfferedSourceIsChosen) {
  const struct {
    Json source, options;
  } cases[] = {
      {"Protein", Json::array()},            // nothing preprocessed yet
      {"Protein", Json()},                   // the list before the page filled it
      {Json(), offered({"Other", "Protein"})},
      {"NA", offered({"Other", "Protein"})},
      {"Protein", offered({"Other"})},       // chosen but not offered
      {"Other", offered({"Other", "Protein"})},  // offered, but no reference data of its own
  };
  // Every case must give the placeholder with an empty message line, never a failure.
  for (const auto& c : cases) {
    const Json answer = table(c.source, c.options);
    EXPECT_EQ(answer["annotation-id-datatable"]["data"], placeholder) << c.source << " " << c.options;
    EXPECT_EQ(answer["annotation-id-datatable"]["columns"].size(), 2u);
    EXPECT_EQ(answer["loading-output-annotation-table"]["children"], "");
  }
}

TEST_F(AnnotationHandlers, ProteinTableOfThePreprocessedFeatures) {
  const Json answer = table("Protein", offered({"Other", "Protein"}));
  const Json& records = answer["annotation-id-datatable"]["data"];
  ASSERT_EQ(records.size(), 20u);
  // The first record shows "(one)" dropped from "First (one)", leaving its trailing space, and a
  // UniProt markdown link built from Entry.
  EXPECT_EQ(records[0], Json::parse(R"json({"Gene": "F01", "Entry": "P1", "Gene names": "F01 X1",
      "Protein names": "First ", "UniProt": "[UniProt](https://www.uniprot.org/uniprot/P1)"})json"));
  EXPECT_EQ(records[1]["UniProt"], "");
  EXPECT_EQ(records[2]["Protein names"], "Third");
  std::vector<std::string> columns;
  for (const Json& column : answer["annotation-id-datatable"]["columns"]) {
    columns.push_back(column["id"]);
    // Markdown presentation lets the UniProt link render as a link.
    EXPECT_EQ(column["presentation"], "markdown");
  }
  EXPECT_EQ(columns, (std::vector<std::string>{"Gene", "Entry", "Gene names", "Protein names", "UniProt"}));
  EXPECT_EQ(answer["loading-output-annotation-table"]["children"], "");
}

TEST_F(AnnotationHandlers, FailuresSayWhatToFix) {
  // A source the page offers that the project does not have (a forged request).
  const std::string forged = dash.failure("annotation-id-datatable.data", values("Glycoform", offered({"Glycoform"})));
  EXPECT_NE(forged.find("The project has no data source"), std::string::npos) << forged;
  EXPECT_NE(forged.find("(annotation-source-dropdown)"), std::string::npos) << forged;
  // Removing the table after SetUp wrote it turns the otherwise working Protein choice into the
  // missing-file failure, whose text names the folder.
  fs::remove(database / "protein.txt");
  const std::string missing = dash.failure("annotation-id-datatable.data", values("Protein", offered({"Protein"})));
  EXPECT_NE(missing.find("The protein annotation table protein.txt in the reference-data folder " + database.string() +
                         " does not exist"),
            std::string::npos)
      << missing;
}

}  // namespace
}  // namespace kalvora::servane::testing
