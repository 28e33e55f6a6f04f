// The Enrichr client against a fake service on 127.0.0.1.
#include <gtest/gtest.h>

#include "enrich/enrich.h"
#include "errors/errors.h"
#include "fake_enrichr.h"

namespace kalvora::enrich {
namespace {

using namespace std::chrono_literals;
using testing::FakeEnrichr;

const char* export_tsv =
    "Term\tOverlap\tP-value\tAdjusted P-value\tOld P-value\tOld Adjusted P-value\tOdds Ratio\tCombined Score\tGenes\n"
    "Glycolysis\t3/60\t0.0001\t0.002\t0\t0\t12.5\t115.1\tPKM;ENO1;GAPDH\n"
    "Apoptosis\t1/140\t0.4\t0.6\t0\t0\t1.1\t1.0\tCASP3\n";

// The message of the DataError `call` throws.
template <typename Call>
std::string data_error(Call call) {
  try {
    call();
  } catch (const DataError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no DataError";
  return {};
}

TEST(EnrichrClient, LibraryListInTheServicesOrder) {
  FakeEnrichr service;
  service.set_libraries({"GO_Biological_Process_2023", "KEGG_2016", "KEGG_2016", "Reactome_2022"});
  EXPECT_EQ(EnrichrClient(service.url() + "/").libraries(),
            (std::vector<std::string>{"GO_Biological_Process_2023", "KEGG_2016", "KEGG_2016", "Reactome_2022"}));
  service.set_libraries({});
  EXPECT_TRUE(EnrichrClient(service.url()).libraries().empty());
}

// The list goes up as multipart fields, the export's query values come back exactly as sent
// (so they were encoded), and the table gains the library in front.
TEST(EnrichrClient, AddListThenExportRoundTrip) {
  FakeEnrichr service;
  service.set_export(export_tsv);
  const std::string library = "My Lib&type=1/x?";
  const Table result = EnrichrClient(service.url()).enrich({"PKM", "ENO1", "GAPDH"}, "pathway", library);
  const auto sent = service.received();
  EXPECT_EQ(sent.list, "PKM\nENO1\nGAPDH");
  EXPECT_EQ(sent.description, "pathway");
  EXPECT_EQ(sent.export_query, (std::map<std::string, std::string>{
                                   {"backgroundType", library}, {"filename", "pathway"}, {"userListId", "4242"}}));
  ASSERT_EQ(result.n_rows(), 2u);
  EXPECT_EQ(result.columns.front(), "Gene_set");
  EXPECT_EQ(result.column("Gene_set").text(1), library);
  EXPECT_EQ(result.column("Term").text(0), "Glycolysis");
  EXPECT_DOUBLE_EQ(result.column("Adjusted P-value").number(0), 0.002);
  EXPECT_EQ(result.column("Genes").text(0), "PKM;ENO1;GAPDH");
}

// Every failure names the address asked and says why, without the body of an error page.
TEST(EnrichrClient, FailuresNameTheAddressAndTheReason) {
  FakeEnrichr service;
  service.set_libraries({"KEGG_2016"});
  const std::string stats = service.url() + "/Enrichr/datasetStatistics";

  service.fail_with(500, "<html><body><h1>Internal Server Error</h1></body></html>");
  std::string said = data_error([&] { EnrichrClient(service.url()).libraries(); });
  EXPECT_EQ(said, stats + " answered with HTTP status 500.");
  said = data_error([&] { EnrichrClient(service.url()).enrich({"A"}, "pathway", "KEGG_2016"); });
  EXPECT_EQ(said, service.url() + "/Enrichr/addList answered with HTTP status 500.");

  service.fail_with(200, "<html>not JSON</html>");
  EXPECT_EQ(data_error([&] { EnrichrClient(service.url()).libraries(); }), "The answer of " + stats + " is not JSON.");

  service.fail_with(0, "");
  service.delay(1500ms);
  HttpLimits quick;
  quick.total_timeout = 200ms;
  said = data_error([&] { EnrichrClient(service.url(), quick).libraries(); });
  EXPECT_EQ(said.rfind("Cannot reach " + stats + ": ", 0), 0u) << said;
  EXPECT_NE(said.find("timed out"), std::string::npos) << said;
  service.delay(0ms);

  service.set_libraries(std::vector<std::string>(500, "A_library_with_a_long_name"));
  HttpLimits small;
  small.max_body_bytes = 4096;
  EXPECT_EQ(data_error([&] { EnrichrClient(service.url(), small).libraries(); }),
            "The answer of " + stats + " is larger than 4096 bytes; it was not read.");

  service.set_export("<html>no table here</html>\n");
  said = data_error([&] { EnrichrClient(service.url()).enrich({"A"}, "pathway", "KEGG_2016"); });
  EXPECT_NE(said.find("/Enrichr/export?userListId=4242"), std::string::npos) << said;
  EXPECT_NE(said.find("has no column \"Term\""), std::string::npos) << said;
}

TEST(EnrichrClient, UnreachableServiceIsADataError) {
  std::string url;
  {
    FakeEnrichr gone;  // a port that was just free and is closed again
    url = gone.url();
  }
  const std::string said = data_error([&] { EnrichrClient(url).libraries(); });
  EXPECT_EQ(said.rfind("Cannot reach " + url + "/Enrichr/datasetStatistics: ", 0), 0u) << said;
}

TEST(UrlEncoded, EncodesEverythingButUnreservedCharacters) {
  EXPECT_EQ(url_encoded("GO_Biological Process&x=1/2?~.-"), "GO_Biological%20Process%26x%3D1%2F2%3F~.-");
}

}  // namespace
}  // namespace kalvora::enrich
