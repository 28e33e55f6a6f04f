// Libraries of the enrichment service: fetched once as a .gmt file kept in the program's own
// folder (the user's gene-set folder is only read), tested here as the user's files are, and
// used offline afterwards; the service lock held around service requests only.
#include <future>
#include <mutex>

#include "enrich_fixture.h"
#include "servane/servane.h"

namespace kalvora::servane::testing {
namespace {

using namespace std::chrono_literals;

// KEGG_2016: Glycolysis holds three raised features and forty genes the matrix does not have;
// Apoptosis one raised feature (weighted, as fuzzy libraries write), one other and one outside.
class ServiceLibraries : public EnrichHandlers {
 protected:
  void SetUp() override {
    EnrichHandlers::SetUp();
    service.set_libraries({"GO_2023", "KEGG_2016"});
    std::string outside;
    for (int i = 1; i <= 40; ++i) outside += fmt::format("\tX{:02}", i);
    service.set_library_text("KEGG_2016", "Glycolysis\t\tF01\tF02\tF03" + outside +
                                              "\nApoptosis\t\tF04,1.0\tF19\tY1\n");
    service.set_library_text("GO_2023", "Signalling\t\tF05\tF06\n");
  }
  fs::path kept_kegg() const { return project.kept / "KEGG_2016.gmt"; }
};

// Fetched once and kept; counted inside the matrix's features as a user's file is: Glycolysis
// is 3 of 3 (its forty outside genes do not count), p = P(X >= 3) = C(17, 2) / C(20, 5).
TEST_F(ServiceLibraries, FetchedOnceKeptAndTestedLocally) {
  const Json figure = chart(chart_values("Protein", "Differential@S-U", "KEGG_2016"));
  EXPECT_EQ(figure["data"][0]["y"], Json::parse(R"(["Apoptosis", "Glycolysis"])"));
  EXPECT_EQ(service.received().at("libraryName"), "KEGG_2016");
  const Table table = written("Enrichr@KEGG_2016.txt");
  EXPECT_EQ(table.column("Gene_set").text(0), "KEGG_2016");
  EXPECT_EQ(table.column("Term").text(0), "Glycolysis");
  EXPECT_EQ(table.column("Overlap").text(0), "3/3");
  EXPECT_NEAR(table.column("P-value").number(0), 136.0 / 15504, 1e-15);
  EXPECT_EQ(table.column("Overlap").text(1), "1/2");
  ASSERT_TRUE(fs::is_regular_file(kept_kegg()));
  EXPECT_FALSE(fs::exists(project.formerly_kept));

  // Offline now: the kept library is still offered (first, as the service's would be) and
  // tested, and nothing more is fetched.
  service.fail_with(503, "<html>down</html>");
  callbacks::forget_enrich_libraries();
  const Json list = gene_set_options();
  EXPECT_EQ(values_of(list["options"]), (std::vector<std::string>{"KEGG_2016", "sets.gmt", ""}));
  EXPECT_EQ(list["value"], "KEGG_2016");
  EXPECT_EQ(chart(chart_values("Protein", "Differential@U", "KEGG_2016"))["data"][0]["y"],
            Json::parse(R"(["Apoptosis", "Glycolysis"])"));
  EXPECT_EQ(service.downloads(), 1);
  // A library never fetched cannot be had offline, and says why.
  const std::string shown = dash.failure("enrich-ora-fig.figure", chart_values("Protein", "Differential@U", "GO_2023"));
  EXPECT_NE(shown.find("/Enrichr/datasetStatistics answered with HTTP status 503"), std::string::npos) << shown;
}

// A user's file and a library of the service with the same name keep their own results.
TEST_F(ServiceLibraries, UsersFileAndServiceLibraryOfOneNameWriteDistinctTables) {
  write(project.gene_sets / "KEGG_2016.gmt", "MINE\t\tF01\n");
  chart(chart_values("Protein", "Differential@S-U", "KEGG_2016.gmt"));
  chart(chart_values("Protein", "Differential@S-U", "KEGG_2016"));
  EXPECT_EQ(written("KEGG_2016.txt").column("Term").text(0), "MINE");
  EXPECT_EQ(written("Enrichr@KEGG_2016.txt").column("Term").text(0), "Glycolysis");
}

// Requests that need the same library wait for one download; a failed download says so and
// lets the next one through.
TEST_F(ServiceLibraries, DownloadsAreSerialisedAndAFailureReleasesTheLock) {
  service.delay(150ms);
  const auto values = chart_values("Protein", "Differential@U", "KEGG_2016");
  std::vector<std::future<Json>> runs;
  for (int i = 0; i < 3; ++i) runs.push_back(std::async(std::launch::async, [&] { return chart(values); }));
  for (auto& run : runs) EXPECT_EQ(run.get()["data"][0]["y"], Json::parse(R"(["Apoptosis", "Glycolysis"])"));
  EXPECT_EQ(service.downloads(), 1);
  EXPECT_EQ(service.most_at_once(), 1);

  service.delay(0ms);
  service.fail_with(500, "<html>busy</html>", false);
  const auto go = chart_values("Protein", "Differential@U", "GO_2023");
  const std::string shown = dash.failure("enrich-ora-fig.figure", go);
  EXPECT_NE(shown.find("/Enrichr/geneSetLibrary?mode=text&libraryName=GO_2023 answered with HTTP status 500"),
            std::string::npos)
      << shown;
  EXPECT_FALSE(fs::exists(project.kept / "GO_2023.gmt"));
  service.fail_with(0, "");
  auto next = std::async(std::launch::async, [&] { return chart(go); });
  ASSERT_EQ(next.wait_for(10s), std::future_status::ready) << "the lock was kept after a failure";
  EXPECT_EQ(next.get()["data"][0]["y"], Json::parse(R"(["Signalling"])"));
  EXPECT_EQ(service.requests() - service.downloads(), 1);  // one library list for every chart
}

// While a service request holds the lock (a silent service), a user's file and a kept library
// are tested without waiting, and the gene-set list answers.
TEST_F(ServiceLibraries, LocalTestsNeverWaitForTheService) {
  chart(chart_values("Protein", "Differential@S-U", "KEGG_2016"));  // kept now
  std::unique_lock held(tlock());
  auto local = std::async(std::launch::async, [&] {
    chart(chart_values("Protein", "Differential@U", "sets.gmt"));
    chart(chart_values("Protein", "Differential@U", "KEGG_2016"));
    return gene_set_options();
  });
  const bool answered = local.wait_for(30s) == std::future_status::ready;
  held.unlock();
  ASSERT_TRUE(answered) << "a local test waited for the service lock";
  EXPECT_EQ(values_of(local.get()["options"]), (std::vector<std::string>{"GO_2023", "KEGG_2016", "sets.gmt"}));
  EXPECT_EQ(written("sets.txt").column("Term").text(0), "RAISED");
}

// The cap on gene-set files holds for a download too: it is refused, naming the setting, and
// nothing is kept.
TEST_F(ServiceLibraries, LibraryAboveTheCapIsNotFetched) {
  defaults::set_max_gene_set_bytes(64);
  const std::string shown = dash.failure("enrich-ora-fig.figure", chart_values("Protein", "Differential@U", "KEGG_2016"));
  EXPECT_NE(shown.find("The library 'KEGG_2016' of " + service.url() + " is larger than the "), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("a gene-set file may take (--max-gene-set-mb); it was not fetched."), std::string::npos) << shown;
  EXPECT_FALSE(fs::exists(kept_kegg()));
}

// A library an earlier version kept in the user's gene-set folder is still offered and tested
// from there, offline too, and is never written; a library fetched now goes to the program's
// folder.
TEST_F(ServiceLibraries, LibrariesKeptInTheUsersFolderByEarlierVersionsAreReadNotWritten) {
  write(project.formerly_kept / "KEGG_2016.gmt", "Formerly\t\tF01\tF02\n");
  const auto written_before = fs::last_write_time(project.formerly_kept / "KEGG_2016.gmt");
  service.fail_with(503, "<html>down</html>");
  const Json list = gene_set_options();
  EXPECT_EQ(values_of(list["options"]), (std::vector<std::string>{"KEGG_2016", "sets.gmt", ""}));
  EXPECT_EQ(chart(chart_values("Protein", "Differential@S-U", "KEGG_2016"))["data"][0]["y"],
            Json::parse(R"(["Formerly"])"));
  EXPECT_EQ(service.downloads(), 0);

  service.fail_with(0, "");
  callbacks::forget_enrich_libraries();
  chart(chart_values("Protein", "Differential@S-U", "GO_2023"));
  EXPECT_TRUE(fs::is_regular_file(project.kept / "GO_2023.gmt"));
  EXPECT_FALSE(fs::exists(project.formerly_kept / "GO_2023.gmt"));
  EXPECT_FALSE(fs::exists(kept_kegg()));
  EXPECT_EQ(fs::last_write_time(project.formerly_kept / "KEGG_2016.gmt"), written_before);
  // Kept in both places: offered once, the program's copy read.
  write(kept_kegg(), "Anew\t\tF01\tF02\n");
  EXPECT_EQ(values_of(gene_set_options()["options"]), (std::vector<std::string>{"GO_2023", "KEGG_2016", "sets.gmt"}));
  EXPECT_EQ(chart(chart_values("Protein", "Differential@U", "KEGG_2016"))["data"][0]["y"], Json::parse(R"(["Anew"])"));
}

// The program's folder is confined too: behind a link to elsewhere, nothing is written there.
// The user's folder behind such a link is not read, and takes nothing either.
TEST_F(ServiceLibraries, KeptLibrariesStayInsideTheOutputFolder) {
  fs::create_directories(project.root / "elsewhere");
  fs::create_symlink(project.root / "elsewhere", project.out_dir / ".kalvora");
  const std::string shown = dash.failure("enrich-ora-fig.figure", chart_values("Protein", "Differential@U", "KEGG_2016"));
  EXPECT_NE(shown.find("lies outside the project's output folder"), std::string::npos) << shown;
  EXPECT_TRUE(fs::is_empty(project.root / "elsewhere"));
  EXPECT_EQ(service.downloads(), 0);

  fs::remove(project.out_dir / ".kalvora");
  fs::remove_all(project.out_dir / "user");
  fs::create_symlink(project.root / "elsewhere", project.out_dir / "user");
  EXPECT_EQ(chart(chart_values("Protein", "Differential@U", "KEGG_2016"))["data"][0]["y"],
            Json::parse(R"(["Apoptosis", "Glycolysis"])"));
  EXPECT_TRUE(fs::is_regular_file(kept_kegg()));
  EXPECT_TRUE(fs::is_empty(project.root / "elsewhere"));
}

}  // namespace
}  // namespace kalvora::servane::testing
