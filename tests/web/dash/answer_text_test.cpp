#include "web/dash/answer_text.h"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "web/dash/json_text.h"

namespace kalvora::web {
namespace {

// The answer as it used to be built: an envelope of JSON objects, then dumped.
std::string envelope_text(const std::vector<Dependency>& outputs, const CallbackResult& values) {
  Json response = Json::object();
  for (std::size_t i = 0; i < outputs.size(); ++i)
    if (values[i]) response[outputs[i].id][outputs[i].property] = *values[i];
  if (response.empty()) return {};
  return to_json_text(Json{{"multi", true}, {"response", response}});
}

Json figure() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  return Json{{"data", Json::array({Json{{"type", "box"},
                                         {"name", "Tumor \xff\xfe (bad bytes) <b> \"q\" \u00e9"},
                                         {"y", Json::array({1.5, nan, -inf, 1e-5, 1e16, 3})},
                                         {"x", Json::array({"a", "b", nullptr, true})}}})},
              {"layout", Json{{"title", Json{{"text", "line\nbreak\ttab"}}}, {"height", 500}}}};
}

TEST(AnswerText, WritesWhatTheEnvelopeWrote) {
  const std::vector<Dependency> outputs{
      {"graph", "figure"}, {"status", "children"}, {"graph", "style"}, {"store", "data"}, {"a.b", "value"}};
  const std::vector<CallbackResult> cases{
      {figure(), Json("done"), Json{{"height", "300px"}}, Json::object(), Json::array()},
      {no_update, Json("only status"), no_update, no_update, no_update},
      {figure(), no_update, Json(nullptr), no_update, Json(std::nan(""))},  // a later property joins its component
      {no_update, no_update, Json(1), Json{{"k", figure()}}, no_update},
      {no_update, no_update, no_update, no_update, no_update},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string text = answer_text(outputs, cases[i]);
    EXPECT_EQ(text, envelope_text(outputs, cases[i])) << "case " << i;
    if (!text.empty()) {
      EXPECT_TRUE(Json::accept(text)) << "case " << i;
    }
  }
}

// A duplicate output answers the property the page holds, beside the component's other values.
TEST(AnswerText, NamesADuplicateOutputByItsPageProperty) {
  const std::vector<Dependency> outputs{{"line", "children@notice"}, {"line", "style@notice"}};
  EXPECT_EQ(answer_text(outputs, {Json("stale"), Json::object()}),
            R"({"multi":true,"response":{"line":{"children":"stale","style":{}}}})");
}

TEST(Outputs, MovesEachValueIn) {
  Json big = figure();
  const std::string text = to_json_text(big);  // NaN is no equal of itself: compare the text
  const CallbackResult result = outputs(std::move(big), "text", no_update, Json(2));
  ASSERT_EQ(result.size(), 4u);
  EXPECT_EQ(to_json_text(*result[0]), text);
  EXPECT_TRUE(big.is_null());  // moved from, not copied  NOLINT(bugprone-use-after-move)
  EXPECT_EQ(*result[1], "text");
  EXPECT_FALSE(result[2].has_value());
  EXPECT_EQ(*result[3], 2);
}

TEST(JsonText, DepthIsLimitedWhenParsing) {
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const ParsedJson at_limit = parse_json_text(nested(max_json_depth));
  EXPECT_FALSE(at_limit.too_deep);
  EXPECT_TRUE(at_limit.value.is_array());
  for (const std::string& text : {nested(max_json_depth + 1), nested(59000), R"({"a":)" + nested(600) + "}",
                                  std::string(59000, '[')}) {
    const ParsedJson parsed = parse_json_text(text);
    EXPECT_TRUE(parsed.too_deep) << text.size();
    EXPECT_TRUE(parsed.value.is_discarded());
  }
  const ParsedJson broken = parse_json_text("[1,");
  EXPECT_FALSE(broken.too_deep);
  EXPECT_TRUE(broken.value.is_discarded());
  // Brackets inside strings, escaped quotes included, are text, not nesting.
  const std::string inner = R"(["[[[[{{", "\"[[[", "\\"])";
  const ParsedJson texts = parse_json_text(std::string(max_json_depth - 1, '[') + inner + std::string(max_json_depth - 1, ']'));
  EXPECT_FALSE(texts.too_deep);
  EXPECT_FALSE(texts.value.is_discarded());
}

TEST(JsonText, ObjectsAreReadAsNlohmannsOwnParserReadsThem) {
  // Few members are settled one way and many another: objects of both sizes, with repeated
  // keys (one repeated many times, one whose values are objects) and nesting.
  std::string many = "{";
  for (int i = 0; i < 100; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  many += R"("k7":{"again":[1,{"b":2,"a":3,"b":4}]},"k0":"last"})";
  std::string one_key = "{";
  for (int i = 0; i < 40; ++i) one_key += "\"a\":" + std::to_string(i) + ",";
  one_key.back() = '}';
  const std::vector<std::string> texts{
      R"({"z":1,"a":2,"m":{"y":[true,null,1.5,-3,18446744073709551615],"b":"x"}})",
      R"({"a":1,"b":2,"a":3})",
      R"({"a":{"x":1},"b":2,"a":{"y":2},"c":[]})",
      R"([{"k":1,"k":2,"k":3},{},[],"s"])",
      many,
      one_key,
      R"("text")",
  };
  for (const auto& text : texts) {
    const ParsedJson parsed = parse_json_text(text);
    const Json expected = Json::parse(text);
    // Insertion-ordered objects are equal only with their members in the same order; the text
    // also shows each number's kind.
    EXPECT_EQ(parsed.value, expected) << text;
    EXPECT_EQ(to_json_text(parsed.value), to_json_text(expected)) << text;
  }
}

TEST(JsonText, ALongFlatListParsesInTimeLinearInItsLength) {
  // 400,000 small objects: checking depth through the parser's callback took minutes (each
  // finished object searched the list for discarded values); a linear parse takes well under
  // a second. The bound only catches the quadratic time.
  std::string text = "[";
  for (int i = 0; i < 400000; ++i) text += R"({"a":1},)";
  text.back() = ']';
  const auto start = std::chrono::steady_clock::now();
  const ParsedJson parsed = parse_json_text(text);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_FALSE(parsed.too_deep);
  ASSERT_TRUE(parsed.value.is_array());
  EXPECT_EQ(parsed.value.size(), 400000u);
  EXPECT_EQ(parsed.value.back(), Json({{"a", 1}}));
}

}  // namespace
}  // namespace kalvora::web
