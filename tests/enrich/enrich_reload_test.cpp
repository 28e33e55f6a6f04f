// A page loaded again: the enrichment controls come back with the choices of the result on
// display, and the chart draws its table from disk while it is current.
#include <fstream>
#include <iterator>

#include "support/change_time_tick.h"
#include "enrich_fixture.h"
#include "table/table_file.h"

namespace kalvora::servane::testing {
namespace {

const Json sources = Json::parse(R"([{"label":"Other","value":"Other"},{"label":"Protein","value":"Protein"}])");

class Reload : public EnrichHandlers {
 protected:
  Json source_choice() const {
    return dash.answer("enrich-data-source-dropdown.options",
                       {{"preprocess-source-dropdown.options", sources}})["enrich-data-source-dropdown"];
  }
  Json feature_set_choice(const std::string& source) const {
    return dash.answer("enrich-feature-set-dropdown.options",
                       {{"feature-sets-inter.data", project.feature_sets.string()},
                        {"enrich-data-source-dropdown.value", source}})["enrich-feature-set-dropdown"];
  }
  std::optional<FileStamp> result_stamp() const {
    return stamp_if_file((project.out_dir / "PhenotypeEnrichment" / "summary.txt").string());
  }
};

// The library is named "summary.gmt": its table, "summary.txt", is not the record.
TEST_F(Reload, ControlsComeBackWithTheShownResultAndItIsDrawnFromDisk) {
  service.set_libraries({"KEGG_2016"});
  fs::rename(project.gene_sets / "sets.gmt", project.gene_sets / "summary.gmt");
  // No result yet: the first choices.
  EXPECT_EQ(source_choice()["value"], "Other");
  EXPECT_EQ(feature_set_choice("Protein")["value"], "Differential@S-U");
  EXPECT_EQ(gene_set_options()["value"], "KEGG_2016");

  const auto values = chart_values("Protein", "Differential@U", "summary.gmt");
  const Json figure = chart(values);
  const auto stamp = result_stamp();
  ASSERT_TRUE(stamp);

  // Loaded again: the choices of that result, and its chart, its table not written again.
  EXPECT_EQ(source_choice()["value"], "Protein");
  EXPECT_EQ(feature_set_choice("Protein")["value"], "Differential@U");
  EXPECT_EQ(feature_set_choice("Glycoform")["value"], "Differential@S-U");  // another source: its first
  EXPECT_EQ(gene_set_options()["value"], "summary.gmt");
  EXPECT_EQ(chart(values), figure);
  EXPECT_EQ(result_stamp(), stamp);

  // The project moved here from elsewhere: the record names its table at the old place, and the
  // chart is still drawn from the table beside it.
  const fs::path record = project.out_dir / "PhenotypeEnrichment" / "Chart@summary.txt";
  std::ifstream in(record, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t at = text.find(project.out_dir.string());
  ASSERT_NE(at, std::string::npos) << text;
  write(record, text.replace(at, project.out_dir.string().size(), "/old/place/out"));
  EXPECT_EQ(chart(values), figure);
  EXPECT_EQ(result_stamp(), stamp);

  // The library changed since: computed again.
  write(project.gene_sets / "summary.gmt", "NEWER\t\tF01\tF02\n");
  EXPECT_EQ(chart(values)["data"][0]["y"], Json::parse(R"(["NEWER"])"));
  EXPECT_NE(result_stamp(), stamp);

  // Rewritten in place with another term of the same size, its modification time put back:
  // computed again.
  const auto modified = fs::last_write_time(project.gene_sets / "summary.gmt");
  kalvora::testing::wait_for_next_change_time(project.gene_sets);
  write(project.gene_sets / "summary.gmt", "OTHER\t\tF01\tF02\n");
  fs::last_write_time(project.gene_sets / "summary.gmt", modified);
  EXPECT_EQ(chart(values)["data"][0]["y"], Json::parse(R"(["OTHER"])"));

  // A choice no longer offered falls back to the first.
  fs::remove(project.gene_sets / "summary.gmt");
  EXPECT_EQ(gene_set_options()["value"], "KEGG_2016");
}

}  // namespace
}  // namespace kalvora::servane::testing
