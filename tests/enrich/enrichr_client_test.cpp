// The Enrichr client against a fake service on 127.0.0.1.
#include <gtest/gtest.h>

#include <map>

#include "enrich/enrich.h"
#include "errors/errors.h"
#include "fake_enrichr.h"

namespace kalvora::enrich {
namespace {

using namespace std::chrono_literals;
using testing::FakeEnrichr;

// The message of the DataError `call` throws.
template <typename Call>
std::string data_error(Call call) {
  // Calls `call` and returns the DataError's message. It records a test failure and returns an
  // empty string when nothing is thrown. Any other exception propagates.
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
  // A trailing slash on the base address still reaches the endpoint, and duplicate names come back
  // as the service lists them.
  EXPECT_EQ(EnrichrClient(service.url() + "/").libraries(),
            (std::vector<std::string>{"GO_Biological_Process_2023", "KEGG_2016", "KEGG_2016", "Reactome_2022"}));
  service.set_libraries({});
  // An empty statistics array gives an empty list, not an error.
  EXPECT_TRUE(EnrichrClient(service.url()).libraries().empty());
}

// A library's gene sets as the service writes them: .gmt lines, fuzzy libraries weighing their
// genes ("PKM,0.8"); the name goes in the query exactly as given.
TEST(EnrichrClient, GeneSetLibraryDownload) {
  FakeEnrichr service;
  // Space, '&', '=', '/' and '?' would break the query unless percent-encoded. received() must
  // show the decoded name unchanged.
  const std::string library = "My Lib&type=1/x?";
  // Mixes weights, a repeated PKM, a trailing empty field, a CRLF ending and a blank line. The
  // expected genes show weights stripped, duplicates and empty fields dropped, and names sorted.
  // The blank line yields no set.
  service.set_library_text(library, "Glycolysis\t\tPKM,1.0\tENO1,0.5\tGAPDH\tPKM,0.2\t\n"
                                    "Apoptosis\t\tCASP3\r\n\n");
  const GeneSetLibrary sets = EnrichrClient(service.url()).gene_set_library(library);
  EXPECT_EQ(service.received(), (std::map<std::string, std::string>{{"libraryName", library}, {"mode", "text"}}));
  EXPECT_EQ(sets.name, library);
  ASSERT_EQ(sets.sets.size(), 2u);
  EXPECT_EQ(sets.sets[0].term, "Glycolysis");
  EXPECT_EQ(sets.sets[0].genes, (std::vector<std::string>{"ENO1", "GAPDH", "PKM"}));
  EXPECT_EQ(sets.sets[1].genes, (std::vector<std::string>{"CASP3"}));
}

// Every failure names the address asked and says why, without the body of an error page.
TEST(EnrichrClient, FailuresNameTheAddressAndTheReason) {
  FakeEnrichr service;
  service.set_libraries({"KEGG_2016"});
  const std::string stats = service.url() + "/Enrichr/datasetStatistics";

  service.fail_with(500, "<html><body><h1>Internal Server Error</h1></body></html>");
  std::string said = data_error([&] { EnrichrClient(service.url()).libraries(); });
  EXPECT_EQ(said, stats + " answered with HTTP status 500.");
  said = data_error([&] { EnrichrClient(service.url()).gene_set_library("KEGG_2016"); });
  EXPECT_EQ(said, service.url() + "/Enrichr/geneSetLibrary?mode=text&libraryName=KEGG_2016 answered with HTTP status 500.");

  service.fail_with(200, "<html>not JSON</html>");
  EXPECT_EQ(data_error([&] { EnrichrClient(service.url()).libraries(); }), "The answer of " + stats + " is not JSON.");

  service.fail_with(0, "");
  // Each answer waits 1500 ms, well past the 200 ms total timeout, so the client gives up with a
  // "timed out" reason.
  service.delay(1500ms);
  HttpLimits quick;
  quick.total_timeout = 200ms;
  said = data_error([&] { EnrichrClient(service.url(), quick).libraries(); });
  EXPECT_EQ(said.rfind("Cannot reach " + stats + ": ", 0), 0u) << said;
  EXPECT_NE(said.find("timed out"), std::string::npos) << said;
  // Reset so the later requests in this test are not slowed.
  service.delay(0ms);

  // At roughly 60 bytes per JSON entry, 500 entries make about 30000 bytes, far above the
  // 4096-byte cap.
  service.set_libraries(std::vector<std::string>(500, "A_library_with_a_long_name"));
  HttpLimits small;
  small.max_body_bytes = 4096;
  EXPECT_EQ(data_error([&] { EnrichrClient(service.url(), small).libraries(); }),
            "The answer of " + stats + " is larger than 4096 bytes; it was not read.");
  service.set_library_text("Big", std::string(8192, 'A') + "\t\tB\n");
  // The 8192-byte term line alone exceeds the cap, so the download is refused with the more
  // specific exception.
  EXPECT_THROW(EnrichrClient(service.url(), small).gene_set_library("Big"), AnswerTooLarge);

  const std::string download = service.url() + "/Enrichr/geneSetLibrary?mode=text&libraryName=";
  // The explicit length keeps the NUL byte in the string. Building it from the literal alone would
  // stop at that byte.
  const std::pair<std::string, std::string> unusable[] = {
      {"", "The answer of " + download + "Empty holds no gene set."},
      {std::string("<html>\0</html>", 13), "The answer of " + download + "Empty holds a NUL byte; it is not a .gmt text file."},
      {"A\t\tG1\n\tG2\n", "The answer of " + download + "Empty has a term without a name on line 2."},
  };
  for (const auto& [text, message] : unusable) {
    service.set_library_text("Empty", text);
    EXPECT_EQ(data_error([&] { EnrichrClient(service.url()).gene_set_library("Empty"); }), message);
  }
}

// Redirects are followed within the address asked only: another host could answer anything.
TEST(EnrichrClient, RedirectsToAnotherHostAreNotFollowed) {
  // The "localhost" name makes `elsewhere` a different host in its URL, though it listens on the
  // same loopback address.
  FakeEnrichr service, elsewhere("localhost");
  service.set_libraries({"KEGG_2016"});
  elsewhere.set_libraries({"Elsewhere_2024"});
  FakeEnrichr front;
  front.redirect_to(elsewhere.url());
  std::string said = data_error([&] { EnrichrClient(front.url()).libraries(); });
  EXPECT_EQ(said, front.url() + "/Enrichr/datasetStatistics redirects to " + elsewhere.url() +
                      "/Enrichr/datasetStatistics, another host; it was not followed.");
  // Zero requests shows the client refused before contacting the other host.
  EXPECT_EQ(elsewhere.requests(), 0);

  // Another port of the same host is another service too.
  front.redirect_to(service.url());
  EXPECT_THROW(EnrichrClient(front.url()).libraries(), DataError);
  EXPECT_EQ(service.requests(), 0);

  // Within the address, redirects are followed, up to a limit.
  EXPECT_EQ(EnrichrClient(service.url() + "/old").libraries(), (std::vector<std::string>{"KEGG_2016"}));
  // Each "/old/..." answer points back to the same path without "/old", and front's redirect then
  // sends it to "/old" again. This loops until the client's limit of 5 is hit.
  front.redirect_to(front.url() + "/old");
  said = data_error([&] { EnrichrClient(front.url()).libraries(); });
  EXPECT_NE(said.find("redirected more than 5 times"), std::string::npos) << said;
}

TEST(EnrichrClient, UnreachableServiceIsADataError) {
  std::string url;
  {
    // The destructor stops the server, so the URL names a closed port.
    FakeEnrichr gone;  // a port that was just free and is closed again
    url = gone.url();
  }
  const std::string said = data_error([&] { EnrichrClient(url).libraries(); });
  EXPECT_EQ(said.rfind("Cannot reach " + url + "/Enrichr/datasetStatistics: ", 0), 0u) << said;
}

TEST(UrlEncoded, EncodesEverythingButUnreservedCharacters) {
  // Letters, digits and "_~.-" stay. Every other byte becomes %XX, with '/' and '?' encoded too.
  EXPECT_EQ(url_encoded("GO_Biological Process&x=1/2?~.-"), "GO_Biological%20Process%26x%3D1%2F2%3F~.-");
}

}  // namespace
}  // namespace kalvora::enrich
