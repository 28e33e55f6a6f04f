// The enrichment card driven through the web layer: gene-set options, feature-set options and
// the chart, with the user's .gmt files offline and with a fake Enrichr service.
#include <cmath>
#include <filesystem>
#include <future>

#include "enrich/gene_set_cache.h"
#include "enrich_fixture.h"
#include "layout/control_labels.h"

namespace kalvora::servane::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(EnrichHandlers, GeneSetOptionsAreTheLibrariesThenTheUsersGmtFiles) {
  service.set_libraries({"A_2020", "B_2021", "C_2022", "D_2023", "KEGG_2016", "E_2024"});
  Json list = gene_set_options();
  EXPECT_EQ(values_of(list["options"]),
            (std::vector<std::string>{"A_2020", "B_2021", "C_2022", "D_2023", "KEGG_2016", "E_2024", "sets.gmt"}));
  EXPECT_EQ(list["value"], "KEGG_2016");
  // Page loads share the list the service gave: it is asked once.
  service.set_libraries({"Z_2030"});
  EXPECT_EQ(gene_set_options(), list);
  EXPECT_EQ(service.requests(), 1);

  service.set_libraries({"B_2021", "A_2020"});
  callbacks::forget_enrich_libraries();
  EXPECT_EQ(gene_set_options()["value"], "B_2021");

  service.set_libraries({});
  callbacks::forget_enrich_libraries();
  list = gene_set_options();
  EXPECT_EQ(values_of(list["options"]), (std::vector<std::string>{"sets.gmt"}));
  EXPECT_TRUE(list["value"].is_null());

  fs::remove_all(project.gene_sets);
  service.set_libraries({"KEGG_2016"});
  callbacks::forget_enrich_libraries();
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

// A silent service does not hold the list back: the project's libraries come at once, with
// the note that the service's are not there yet; its answer, when it comes, serves the next
// page load.
TEST_F(EnrichHandlers, SilentServiceDoesNotHoldBackTheProjectsLibraries) {
  service.set_libraries({"KEGG_2016"});
  service.delay(4s);
  Json list = gene_set_options();
  EXPECT_EQ(service.answered(), 0);
  EXPECT_EQ(values_of(list["options"]), (std::vector<std::string>{"sets.gmt", ""}));
  EXPECT_EQ(list["options"][1]["label"],
            "Enrichr libraries unavailable: not available yet: " + service.url() + " has not answered");
  while (service.answered() == 0) std::this_thread::sleep_for(50ms);
  list = gene_set_options();
  EXPECT_EQ(values_of(list["options"]), (std::vector<std::string>{"KEGG_2016", "sets.gmt"}));
  EXPECT_EQ(service.requests(), 1);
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

// A source chosen by hand brings its own sets: the set in use stays when the new source has
// one of that key, its first is chosen when it has none; with no set in use (a page loaded
// again), back on the source of the chart on display, the list selects that chart's set.
TEST_F(EnrichHandlers, FeatureSetListFollowsTheSourceChosen) {
  chart(chart_values("Protein", "Differential@D", "sets.gmt"));
  auto chosen = [&](const char* source, const Json& in_use) {
    return dash.answer("enrich-feature-set-dropdown.options",
                       {{"feature-sets-inter.data", project.feature_sets.string()},
                        {"enrich-data-source-dropdown.value", source},
                        {"enrich-feature-set-dropdown.value", in_use}},
                       {"enrich-data-source-dropdown.value"})["enrich-feature-set-dropdown"];
  };
  const Json glyco = chosen("Glycoform", "Differential@D");
  EXPECT_EQ(values_of(glyco["options"]), std::vector<std::string>{"Differential@S-U"});
  EXPECT_EQ(glyco["value"], "Differential@S-U");
  EXPECT_EQ(chosen("Protein", "Differential@S-U")["value"], "Differential@S-U");
  EXPECT_EQ(chosen("Protein", "Differential@U")["value"], "Differential@U");
  for (const Json& none : {Json(), Json("")}) EXPECT_EQ(chosen("Protein", none)["value"], "Differential@D") << none;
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

// Charts asked at once of one library share one reading of its file, each with its own
// result; the file changed, the next chart reads it again.
TEST_F(EnrichHandlers, ChartsAskedAtOnceReadTheLibraryOnce) {
  const std::uint64_t before = enrich::GeneSetCache::global().reads();
  const std::pair<const char*, const char*> charts[] = {
      {"Protein", "Differential@S-U"}, {"Protein", "Differential@U"}, {"Protein", "Differential@D"},
      {"Glycoform", "Differential@S-U"}};
  std::vector<std::future<Json>> runs;
  for (const auto& [source, key] : charts)
    runs.push_back(
        std::async(std::launch::async, [&, source, key] { return chart(chart_values(source, key, "sets.gmt")); }));
  std::vector<Json> drawn;
  for (auto& run : runs) drawn.push_back(run.get()["data"]);
  EXPECT_EQ(enrich::GeneSetCache::global().reads() - before, 1u);
  EXPECT_EQ(drawn[0][0]["y"], Json::parse(R"(["MIXED", "RAISED"])"));
  EXPECT_TRUE(drawn[2].empty());  // no term overlaps the set
  EXPECT_EQ(drawn[3][0]["y"], Json::parse(R"(["GLYCO"])"));

  write(project.gene_sets / "sets.gmt", "RAISED\t\tF01\tF02\n");
  EXPECT_EQ(chart(chart_values("Protein", "Differential@S-U", "sets.gmt"))["data"][0]["y"],
            Json::parse(R"(["RAISED"])"));
  EXPECT_EQ(enrich::GeneSetCache::global().reads() - before, 2u);
}

TEST_F(EnrichHandlers, NoOverlapDrawsTheAxesWithATitleSayingSo) {
  const Json figure = chart(chart_values("Protein", "Differential@D", "sets.gmt"));
  EXPECT_TRUE(figure["data"].empty());
  EXPECT_EQ(figure["layout"]["title"]["text"], "No term of sets overlaps the feature set");
  EXPECT_EQ(written("sets.txt").n_rows(), 0u);
}

// Nothing to test gives the placeholder and asks nothing. Its line stays empty while the lists
// of choices are still to come, asks for a library while one is offered, and says why the chart
// is empty when no choice of the page would fill it: a source with no set says so first.
TEST_F(EnrichHandlers, NothingToTestGivesThePlaceholderSayingWhy) {
  struct Case {
    const char* what;
    std::map<std::string, Json> change;
    std::string said;
  };
  const std::string choose_own = " (" + layout::quoted_label("enrich-feature-set-dropdown") + ").";
  const std::string choose_library =
      "Choose a gene-set library (" + layout::quoted_label("enrich-gene-sets-dropdown") + ").";
  const std::string no_set_yet =
      "'Other' has no feature set yet: the differential, principal-components and clustering runs find them.";
  const std::vector<Case> cases{
      {"no table yet", {{"feature-sets-inter.data", Json()}}, ""},
      {"table written as nothing", {{"feature-sets-inter.data", ""}}, ""},
      {"table gone", {{"feature-sets-inter.data", (project.out_dir / "gone.txt").string()}}, ""},
      {"no source", {{"enrich-data-source-dropdown.value", Json()}}, ""},
      {"no gene sets", {{"enrich-gene-sets-dropdown.value", ""}}, choose_library},
      {"no gene sets nor key", {{"enrich-gene-sets-dropdown.value", ""}, {"enrich-feature-set-dropdown.value", Json()}},
       choose_library},
      {"no key", {{"enrich-feature-set-dropdown.value", Json()}}, ""},
      {"a key of another source",
       {{"enrich-data-source-dropdown.value", "Glycoform"}, {"enrich-feature-set-dropdown.value", "Differential@U"}},
       "'Glycoform' has no feature set 'Differential@U': choose one of its own" + choose_own},
      {"a source without sets",
       {{"enrich-data-source-dropdown.value", "Other"}, {"enrich-feature-set-dropdown.value", Json()}}, no_set_yet},
      {"a source without sets, no gene sets",
       {{"enrich-data-source-dropdown.value", "Other"},
        {"enrich-feature-set-dropdown.value", Json()},
        {"enrich-gene-sets-dropdown.value", Json()}},
       no_set_yet},
      {"an empty set", {{"enrich-feature-set-dropdown.value", "Differential@S-D"}},
       "The feature set 'Differential@S-D' of 'Protein' holds no feature."},
  };
  gene_set_options();  // the page asks for the libraries first
  for (const Case& c : cases) {
    auto values = chart_values("Protein", "Differential@S-U", "sets.gmt");
    for (const auto& [key, value] : c.change) values[key] = value;
    const Json answer = dash.answer("enrich-ora-fig.figure", values);
    EXPECT_TRUE(is_placeholder(answer["enrich-ora-fig"]["figure"])) << c.what;
    EXPECT_EQ(said(answer["loading-output-phenotype-enrich-figure1"]["children"]), c.said) << c.what;
  }
  EXPECT_FALSE(fs::exists(project.out_dir / "PhenotypeEnrichment" / "sets.txt"));

  // Offline, the user's library is there to choose; without it, nothing is, and the line gives
  // the reason the gene-set list gives. Online again, the service's libraries are there to choose.
  service.fail_with(503, "<html>down</html>");
  callbacks::forget_enrich_libraries();
  const auto unchosen = [&] {
    const Json list = gene_set_options();
    EXPECT_TRUE(list["value"].is_null()) << list;
    const Json answer = dash.answer("enrich-ora-fig.figure", chart_values("Protein", "Differential@S-U", list["value"]));
    return std::pair(said(answer["loading-output-phenotype-enrich-figure1"]["children"]),
                     list["options"].back()["label"].get<std::string>());
  };
  EXPECT_EQ(unchosen().first, choose_library);
  fs::remove_all(project.gene_sets);
  const auto [line, reason] = unchosen();
  EXPECT_EQ(line, reason);
  EXPECT_NE(reason.find("Enrichr libraries unavailable: "), std::string::npos) << reason;
  service.fail_with(0, "");
  service.set_libraries({"GO_2021"});
  callbacks::forget_enrich_libraries();
  const Json cleared = dash.answer("enrich-ora-fig.figure", chart_values("Protein", "Differential@S-U", Json()));
  EXPECT_EQ(said(cleared["loading-output-phenotype-enrich-figure1"]["children"]), choose_library);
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
    EXPECT_NE(shown.find((std::string(1, '(') += layout::quoted_label(c.control)) += ')'), std::string::npos) << shown;
  }
  auto values = chart_values("Protein", "Differential@S-U", "sets.gmt");
  values["feature-sets-inter.data"] = "/etc/passwd";
  const std::string shown = dash.failure("enrich-ora-fig.figure", values);
  EXPECT_NE(shown.find("lies outside the project"), std::string::npos) << shown;
  EXPECT_EQ(service.downloads(), 0);  // no library was fetched
  EXPECT_FALSE(fs::exists(project.out_dir / "PhenotypeEnrichment" / "sets.txt"));
}

// The user gene-set folder is confined as the stores are: a link to a file outside the output
// folder is neither offered nor read; a link inside it is a library like any other.
TEST_F(EnrichHandlers, GeneSetFilesOutsideTheOutputFolderAreNotRead) {
  write(project.root / "private" / "secret.gmt", "SECRET\t\tF01\tF02\n");
  write(project.out_dir / "shared" / "inner.gmt", "INNER\t\tF01\tF02\n");
  fs::create_symlink(project.root / "private" / "secret.gmt", project.gene_sets / "linked.gmt");
  fs::create_symlink(project.out_dir / "shared" / "inner.gmt", project.gene_sets / "inner.gmt");
  EXPECT_EQ(values_of(gene_set_options()["options"]), (std::vector<std::string>{"inner.gmt", "sets.gmt"}));
  const std::string shown = dash.failure("enrich-ora-fig.figure", chart_values("Protein", "Differential@S-U", "linked.gmt"));
  EXPECT_NE(shown.find("'linked.gmt' is not a gene-set file"), std::string::npos) << shown;
  EXPECT_EQ(chart(chart_values("Protein", "Differential@S-U", "inner.gmt"))["data"][0]["y"], Json::parse(R"(["INNER"])"));

  // The whole folder behind a link to elsewhere: nothing in it is offered.
  fs::remove_all(project.out_dir / "user");
  fs::create_directories(project.root / "elsewhere" / "database" / "enrichment");
  fs::copy(project.root / "private" / "secret.gmt", project.root / "elsewhere" / "database" / "enrichment" / "a.gmt");
  fs::create_symlink(project.root / "elsewhere", project.out_dir / "user");
  EXPECT_TRUE(gene_set_options()["options"].empty());
  EXPECT_FALSE(fs::exists(project.out_dir / "PhenotypeEnrichment" / "linked.txt"));
}

// A gene-set file larger than the cap is refused before it is read, and the message names the
// setting that raises it.
TEST_F(EnrichHandlers, GeneSetFilesAboveTheCapAreRefusedNamingTheSetting) {
  defaults::set_max_gene_set_bytes(100);
  const std::string shown = dash.failure("enrich-ora-fig.figure", chart_values("Protein", "Differential@S-U", "sets.gmt"));
  EXPECT_NE(shown.find("The gene-set file " + (project.gene_sets / "sets.gmt").string() + " takes "), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("a gene-set file may take (--max-gene-set-mb); it was not read."), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(project.out_dir / "PhenotypeEnrichment" / "sets.txt"));
}

}  // namespace
}  // namespace kalvora::servane::testing
