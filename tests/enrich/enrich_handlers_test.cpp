// The enrichment card driven through the web layer: gene-set options, feature-set options and
// the chart, with the user's .gmt files offline and with a fake Enrichr service.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <future>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dashboard_fixture.h"
#include "defaults/defaults.h"
#include "fake_enrichr.h"
#include "table/read_csv.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using enrich::testing::FakeEnrichr;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The small project plus a "Glycoform" source, a feature-sets table as the association section
// writes it, and a user gene-set library over the features.
class EnrichProject : public SmallProject {
 public:
  EnrichProject() : SmallProject("enrich") {
    std::string glyco = "SampleID\tABC_12_x\tABC_40_y\tDEF_7_z\tGHI_1\tGHI_2\tJKL\n";
    for (int s = 1; s <= 12; ++s) glyco += fmt::format("S{:02}\t1\t2\t3\t4\t5\t6\n", s);
    write(root / "glyco.txt", glyco);
    paths += "\tGlycoform=" + (root / "glyco.txt").string();
    write(feature_sets, "Module\tSource\tLabel\tFeatures\n"
                        "Differential\tProtein\tS-U\tF01;F02;F03;F04;F05\n"
                        "Differential\tProtein\tU\tF01;F02;F03;F04;F05;F06\n"
                        "Differential\tProtein\tS-D\t\n"
                        "Differential\tProtein\tD\tF19;F20\n"
                        "Differential\tGlycoform\tS-U\tABC_12_x;ABC_40_y;DEF_7_z\n");
    write(gene_sets / "sets.gmt", "RAISED\tthe five raised features\tF01\tF02\tF03\tF04\tF05\n"
                                  "MIXED\t\tF01\tF10\tF11\tF12\n"
                                  "LOWERED\t\tF15\tF16\n"
                                  "GLYCO\t\tABC\tDEF\n");
    write(gene_sets / "sets.GMT", "X\t\tF01\n");
    write(gene_sets / "notes.txt", "not a library\n");
  }
  fs::path feature_sets = out_dir / "FeatureAssociation" / "feature_sets.txt";
  fs::path gene_sets = out_dir / "user" / "database" / "enrichment";
};

class EnrichHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    defaults::set_enrichr_url(service.url());
    dash.answer("preprocess-source-dropdown.options");
  }

  std::map<std::string, Json> chart_values(const Json& source, const Json& key, const Json& gene_sets) const {
    return {{"feature-sets-inter.data", project.feature_sets.string()},
            {"enrich-data-source-dropdown.value", source},
            {"enrich-feature-set-dropdown.value", key},
            {"enrich-gene-sets-dropdown.value", gene_sets}};
  }
  Json chart(const std::map<std::string, Json>& values) const {
    return dash.answer("enrich-ora-fig.figure", values)["enrich-ora-fig"]["figure"];
  }
  Json gene_set_options() const {
    return dash.answer("enrich-gene-sets-dropdown.options")["enrich-gene-sets-dropdown"];
  }
  Table written(const std::string& name) const {
    return read_csv((project.out_dir / "PhenotypeEnrichment" / name).string(), CsvOptions{'\t', false});
  }

  FakeEnrichr service;
  EnrichProject project;
  Dashboard dash{project.paths};
};

std::vector<std::string> values_of(const Json& options) {
  std::vector<std::string> out;
  for (const Json& option : options) out.push_back(option["value"]);
  return out;
}

TEST_F(EnrichHandlers, GeneSetOptionsAreTheLibrariesThenTheUsersGmtFiles) {
  service.set_libraries({"A_2020", "B_2021", "C_2022", "D_2023", "KEGG_2016", "E_2024"});
  Json list = gene_set_options();
  EXPECT_EQ(values_of(list["options"]),
            (std::vector<std::string>{"A_2020", "B_2021", "C_2022", "D_2023", "KEGG_2016", "E_2024", "sets.gmt"}));
  EXPECT_EQ(list["value"], "KEGG_2016");

  service.set_libraries({"B_2021", "A_2020"});
  EXPECT_EQ(gene_set_options()["value"], "B_2021");

  service.set_libraries({});
  list = gene_set_options();
  EXPECT_EQ(values_of(list["options"]), (std::vector<std::string>{"sets.gmt"}));
  EXPECT_TRUE(list["value"].is_null());

  fs::remove_all(project.gene_sets);
  service.set_libraries({"KEGG_2016"});
  EXPECT_EQ(values_of(gene_set_options()["options"]), (std::vector<std::string>{"KEGG_2016"}));
}

// Offline the user's libraries are still offered, and the list says why they stand alone.
TEST_F(EnrichHandlers, UnreachableServiceStillOffersTheUsersFiles) {
  service.fail_with(503, "<html>down</html>");
  const Json list = gene_set_options();
  ASSERT_EQ(list["options"].size(), 2u);
  EXPECT_EQ(list["options"][0]["value"], "sets.gmt");
  EXPECT_EQ(list["options"][1]["disabled"], true);
  const std::string label = list["options"][1]["label"];
  EXPECT_NE(label.find(service.url() + "/Enrichr/datasetStatistics answered with HTTP status 503"), std::string::npos)
      << label;
  EXPECT_TRUE(list["value"].is_null());
}

TEST_F(EnrichHandlers, FeatureSetOptionsOfTheChosenSource) {
  auto options = [&](const Json& store, const Json& source) {
    return dash.answer("enrich-feature-set-dropdown.options",
                       {{"feature-sets-inter.data", store}, {"enrich-data-source-dropdown.value", source}})
        ["enrich-feature-set-dropdown"];
  };
  const Json protein = options(project.feature_sets.string(), "Protein");
  EXPECT_EQ(values_of(protein["options"]), (std::vector<std::string>{"Differential@S-U", "Differential@U",
                                                                     "Differential@S-D", "Differential@D"}));
  EXPECT_EQ(protein["value"], "Differential@S-U");
  const Json none = Json::parse(R"({"options":[],"value":null})");
  EXPECT_EQ(options(project.feature_sets.string(), "Other"), none);
  EXPECT_EQ(options(project.feature_sets.string(), Json()), none);
  for (const Json& store : {Json(), Json(""), Json((project.out_dir / "gone.txt").string())})
    EXPECT_EQ(options(store, "Protein"), none) << store;
}

// The user's library, tested here: the chart of its terms, and its table written as
// "<library>.txt"; the background is every feature of the source's matrix (20 here), so the
// five raised features in the five-gene term give 1 / C(20, 5).
TEST_F(EnrichHandlers, UsersLibraryIsTestedLocallyAndItsTableWritten) {
  const Json figure = chart(chart_values("Protein", "Differential@S-U", "sets.gmt"));
  ASSERT_EQ(figure["data"].size(), 1u);
  EXPECT_EQ(figure["data"][0]["orientation"], "h");
  EXPECT_EQ(figure["data"][0]["y"], Json::parse(R"(["MIXED", "RAISED"])"));  // the most significant on top
  const Table table = written("sets.txt");
  EXPECT_EQ(table.columns, (std::vector<std::string>{"Gene_set", "Term", "Overlap", "P-value", "Adjusted P-value",
                                                     "Odds Ratio", "Genes"}));
  ASSERT_EQ(table.n_rows(), 2u);
  EXPECT_EQ(table.column("Gene_set").text(0), "sets");
  EXPECT_EQ(table.column("Term").text(0), "RAISED");
  EXPECT_EQ(table.column("Overlap").text(0), "5/5");
  EXPECT_NEAR(table.column("P-value").number(0), 1.0 / 15504, 1e-15);
  EXPECT_TRUE(std::isinf(table.column("Odds Ratio").number(0)));  // the list lies inside the term
  EXPECT_EQ(table.column("Genes").text(1), "F01");

  // Glycoforms go as their genes, out of the distinct genes of the matrix (4): 1 / C(4, 2).
  chart(chart_values("Glycoform", "Differential@S-U", "sets.gmt"));
  const Table glyco = written("sets.txt");
  ASSERT_EQ(glyco.n_rows(), 1u);
  EXPECT_EQ(glyco.column("Term").text(0), "GLYCO");
  EXPECT_NEAR(glyco.column("P-value").number(0), 1.0 / 6, 1e-15);
}

TEST_F(EnrichHandlers, NoOverlapDrawsTheAxesWithATitleSayingSo) {
  const Json figure = chart(chart_values("Protein", "Differential@D", "sets.gmt"));
  EXPECT_TRUE(figure["data"].empty());
  EXPECT_EQ(figure["layout"]["title"]["text"], "No term of sets overlaps the feature set");
  EXPECT_EQ(written("sets.txt").n_rows(), 0u);
}

// Missing choices and empty sets give the placeholder and ask nothing.
TEST_F(EnrichHandlers, NothingToTestGivesThePlaceholder) {
  struct Case {
    const char* what;
    std::map<std::string, Json> change;
  };
  const std::vector<Case> cases{
      {"no table yet", {{"feature-sets-inter.data", Json()}}},
      {"table written as nothing", {{"feature-sets-inter.data", ""}}},
      {"table gone", {{"feature-sets-inter.data", (project.out_dir / "gone.txt").string()}}},
      {"no source", {{"enrich-data-source-dropdown.value", Json()}}},
      {"no gene sets", {{"enrich-gene-sets-dropdown.value", ""}}},
      {"no key", {{"enrich-feature-set-dropdown.value", Json()}}},
      {"a key of another source", {{"enrich-data-source-dropdown.value", "Other"}}},
      {"an empty set", {{"enrich-feature-set-dropdown.value", "Differential@S-D"}}},
  };
  for (const Case& c : cases) {
    auto values = chart_values("Protein", "Differential@S-U", "sets.gmt");
    for (const auto& [key, value] : c.change) values[key] = value;
    EXPECT_TRUE(is_placeholder(chart(values))) << c.what;
  }
  EXPECT_FALSE(fs::exists(project.out_dir / "PhenotypeEnrichment" / "sets.txt"));
}

// Names from the page that are not the project's are refused before anything is opened or
// asked; what the page shows names the control.
TEST_F(EnrichHandlers, UnknownNamesAreRefusedNamingTheControl) {
  service.set_libraries({"KEGG_2016"});
  struct Case {
    std::string control;
    Json value;
    const char* said;
  };
  const std::string gene_sets = "enrich-gene-sets-dropdown";
  const std::vector<Case> cases{
      {gene_sets, "../sets.gmt", "is not a gene-set file"},
      {gene_sets, "/etc/passwd", "is not a gene-set file"},
      {gene_sets, "sets.GMT", "is neither a library"},
      {gene_sets, "notes.txt", "is neither a library"},
      {gene_sets, "missing.gmt", "is not a gene-set file"},
      {gene_sets, "Unknown_2020", "is neither a library"},
      {"enrich-data-source-dropdown", "Nope", "no data source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    auto values = chart_values("Protein", "Differential@S-U", "sets.gmt");
    values[c.control + ".value"] = c.value;
    const std::string shown = dash.failure("enrich-ora-fig.figure", values);
    EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
    EXPECT_NE(shown.find("(" + c.control + ")"), std::string::npos) << shown;
  }
  auto values = chart_values("Protein", "Differential@S-U", "sets.gmt");
  values["feature-sets-inter.data"] = "/etc/passwd";
  const std::string shown = dash.failure("enrich-ora-fig.figure", values);
  EXPECT_NE(shown.find("lies outside the project"), std::string::npos) << shown;
  EXPECT_EQ(service.most_at_once(), 0);  // no list was sent
  EXPECT_FALSE(fs::exists(project.out_dir / "PhenotypeEnrichment" / "sets.txt"));
}

// A library of the service: the set goes up, the export comes back as the chart and the table.
TEST_F(EnrichHandlers, ServiceLibraryRoundTrip) {
  service.set_libraries({"GO_2023", "KEGG_2016"});
  service.set_export("Term\tOverlap\tP-value\tAdjusted P-value\tOdds Ratio\tGenes\n"
                     "Glycolysis\t3/60\t0.0001\t0.002\t12.5\tF01;F02;F03\n"
                     "Apoptosis\t1/140\t0.4\t0.6\t1.1\tF04\n");
  const Json figure = chart(chart_values("Protein", "Differential@S-U", "KEGG_2016"));
  EXPECT_EQ(figure["data"][0]["y"], Json::parse(R"(["Apoptosis", "Glycolysis"])"));
  EXPECT_EQ(service.received().list, "F01\nF02\nF03\nF04\nF05");
  const Table table = written("KEGG_2016.txt");
  EXPECT_EQ(table.columns.front(), "Gene_set");
  EXPECT_EQ(table.column("Gene_set").text(0), "KEGG_2016");
  EXPECT_EQ(table.n_rows(), 2u);
}

// One enrichment request at a time in the process; a failed one lets the next one through.
TEST_F(EnrichHandlers, RequestsAreSerialisedAndAFailureReleasesTheLock) {
  service.set_libraries({"KEGG_2016"});
  service.set_export("Term\tAdjusted P-value\nGlycolysis\t0.01\n");
  service.delay(150ms);
  const auto values = chart_values("Protein", "Differential@U", "KEGG_2016");
  std::vector<std::future<Json>> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(std::async(std::launch::async, [&] { return chart(values); }));
  for (auto& run : runs) EXPECT_EQ(run.get()["data"][0]["y"], Json::parse(R"(["Glycolysis"])"));
  EXPECT_EQ(service.most_at_once(), 1);

  service.delay(0ms);
  service.fail_with(500, "<html>busy</html>", false);
  const std::string shown = dash.failure("enrich-ora-fig.figure", values);
  EXPECT_NE(shown.find("/Enrichr/addList answered with HTTP status 500"), std::string::npos) << shown;
  service.fail_with(0, "");
  auto next = std::async(std::launch::async, [&] { return chart(values); });
  ASSERT_EQ(next.wait_for(10s), std::future_status::ready) << "the lock was kept after a failure";
  EXPECT_FALSE(next.get()["data"].empty());
}

}  // namespace
}  // namespace kalvora::servane::testing
