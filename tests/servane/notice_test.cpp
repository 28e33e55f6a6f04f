// A message line written by several callbacks: each rewrites its own kind of line and leaves the
// rest of what the page shows.
#include <gtest/gtest.h>

#include "servane/notice.h"
#include "web/dash/components.h"
#include "web/dash/excerpt.h"

namespace kalvora::servane {
namespace {

using web::Json;

Json failure(const char* text) { return web::message_line(text, true); }

TEST(Notice, EachKindRewritesItsOwnLines) {
  const Json counted = message_of({{LineKind::result, "120 of 150 features used"}});
  const Json stale = message_of({{LineKind::result, "120 of 150 features used"}, {LineKind::stale, "changed"}});
  const struct {
    const char* name;
    Json shown;
    LineKind kind;
    std::vector<std::string> lines;
    std::optional<Json> written;
  } cases[] = {
      {"a notice on an empty line", "", LineKind::stale, {"changed"}, message_of({{LineKind::stale, "changed"}})},
      {"a notice beside what the run said", counted, LineKind::stale, {"changed"}, stale},
      {"the same notice again", stale, LineKind::stale, {"changed"}, std::nullopt},
      {"a notice taken back", stale, LineKind::stale, {}, counted},
      {"what the run found, before a notice already said", message_of({{LineKind::stale, "changed"}}), LineKind::result,
       {"120 of 150 features used"}, stale},
      {"nothing to say on an empty line", "", LineKind::choice, {}, std::nullopt},
      {"a notice beside a refused press", failure("refused"), LineKind::stale, {"changed"},
       Json::array({failure("refused"), message_of({{LineKind::stale, "changed"}})})},
      {"new choices over a refused press", failure("refused"), LineKind::choice, {}, Json("")},
      {"a refusal of the choices in place of the press's", Json::array({failure("refused"), stale}), LineKind::choice,
       {"choose a class"},
       message_of({{LineKind::result, "120 of 150 features used"}, {LineKind::stale, "changed"},
                   {LineKind::choice, "choose a class"}})},
      {"what no line of ours is", Json{{"props", 5}, {"type", "Div"}}, LineKind::stale, {"changed"},
       message_of({{LineKind::stale, "changed"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto written = relined(c.shown, c.kind, c.lines);
    ASSERT_EQ(written.has_value(), c.written.has_value()) << (written ? written->dump() : "nothing");
    if (written) {
      EXPECT_EQ(*written, *c.written);
    }
  }
}

TEST(Notice, LinesReadBackAsWritten) {
  const std::vector<Line> lines = {{LineKind::result, "a"}, {LineKind::choice, "b"}, {LineKind::stale, "c"}};
  EXPECT_EQ(lines_of(message_of(lines)), lines);
  EXPECT_EQ(lines_of(notices({"a", "b"})), (std::vector<Line>{{LineKind::result, "a"}, {LineKind::result, "b"}}));
  EXPECT_TRUE(lines_of(failure("refused")).empty());
  EXPECT_EQ(message_of({}), "");
}

// A line may quote what the page sent, of any size: it says no more than a message may.
TEST(Notice, ALineIsNoLongerThanAMessage) {
  const std::string text = "No set is named '" + std::string(1 << 20, 'k') + "'.";
  const std::vector<Line> read = lines_of(notices({text, "short"}));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_LE(read[0].text.size(), web::message_bytes + 20);
  EXPECT_TRUE(read[0].text.ends_with("... (" + std::to_string(text.size()) + " bytes)")) << read[0].text.substr(0, 80);
  EXPECT_EQ(read[1].text, "short");
}

}  // namespace
}  // namespace kalvora::servane
