/*
 * Calls update_component directly with request bodies shaped as the page sends them. It checks the
 * status, the JSON answer, and what reaches the handler and the log. A fixture registers four
 * callbacks, and two of the handlers store the CallbackArgs they receive in seen, so a test can
 * check how inputs and states were parsed. The tests cover multi and bare outputs, no_update and
 * PreventUpdate answering 204, malformed or too deep requests answering 400, and handler failures
 * answering 500 or a message in the set message output. They also cover a stopped run shown as
 * nothing and long request values cut down to excerpts.
 */
#include "web/dash/update_component.h"

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "errors/errors.h"
#include "errors/stop.h"

namespace kalvora::web {
namespace {

// One application holding the callback shapes the browser sends: a list of outputs with states,
// a bare output without states, a handler that fails, and one that returns too few values.
class UpdateComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    app.callback({Output("store", "data"), Output("status", "children")}, {Input("run-btn", "n_clicks")},
                 {State("func", "value"), State("npts", "value")}, [this](const CallbackArgs& a) -> CallbackResult {
                   seen = a;
                   // An input sent without a value arrives as null, and PreventUpdate then turns
                   // the call into a 204 with no body.
                   if (a.input(0).is_null()) throw PreventUpdate();
                   // The first state picks the outcome: keep leaves both outputs unchanged, half
                   // updates only status, and any other value writes both.
                   if (a.state(0) == "keep") return {no_update, no_update};
                   if (a.state(0) == "half") return {no_update, Json("only status")};
                   return {Json{{"func", a.state(0)}, {"n", a.state(1)}}, Json("ran")};
                 });
    app.callback(Output("bare-out", "children"), {Input("bare-btn", "n_clicks")}, {},
                 [this](const CallbackArgs& a) -> CallbackResult {
                   seen = a;
                   // NaN and infinity are written as null in the answer, while 1.5 stays as it is.
                   return {Json::array({std::nan(""), std::numeric_limits<double>::infinity(), 1.5})};
                 });
    app.callback(Output("err-out", "children"), {Input("err-btn", "n_clicks")}, {},
                 [](const CallbackArgs&) -> CallbackResult { throw std::runtime_error("bad <b>value</b> & more"); });
    // One value for two outputs is the handler's own fault, so the answer is 500 rather than 400.
    app.callback({Output("p", "a"), Output("p", "b")}, {Input("q", "value")}, {},
                 [](const CallbackArgs&) -> CallbackResult { return {Json(1)}; });
  }
  Application app{"test"};
  // Overwritten by a handler each time one runs. It stays default-built when no handler is
  // reached, which the deep nesting test relies on.
  CallbackArgs seen;
};

// The body the page sends for the first callback: the multi-form key, each input and state with
// its value, and the changed properties.
const char* multi_request = R"({"output":"..store.data...status.children..",
  "outputs":[{"id":"store","property":"data"},{"id":"status","property":"children"}],
  "inputs":[{"id":"run-btn","property":"n_clicks","value":1}],
  "changedPropIds":["run-btn.n_clicks"],
  "state":[{"id":"func","property":"value","value":"cos"},{"id":"npts","property":"value","value":25}]})";

TEST_F(UpdateComponent, MultiOutputAnswersEveryOutputUnderItsId) {
  const Response res = update_component(app, multi_request);
  ASSERT_EQ(res.status, 200) << res.body;
  EXPECT_EQ(res.content_type, json_content_type);
  EXPECT_EQ(Json::parse(res.body),
            Json::parse(R"({"multi":true,"response":{"store":{"data":{"func":"cos","n":25}},"status":{"children":"ran"}}})"));
  // values holds the inputs first and then the states: 1, cos, 25. So values[1] is the first
  // state.
  ASSERT_EQ(seen.values.size(), 3u);
  EXPECT_EQ(seen.values[1], "cos");
  EXPECT_EQ(seen.changed_prop_ids, std::vector<std::string>{"run-btn.n_clicks"});
  EXPECT_EQ(seen.states.at(1).id, "npts");
}

TEST_F(UpdateComponent, BareOutputWithoutStateOrValueGetsNullAndNonFiniteNumbersBecomeNull) {
  // outputs is sent as a single object rather than a list, and the input has no value, so the
  // handler sees null.
  const Response res = update_component(app, R"({"output":"bare-out.children",
      "outputs":{"id":"bare-out","property":"children"},
      "inputs":[{"id":"bare-btn","property":"n_clicks"}],"changedPropIds":[]})");
  ASSERT_EQ(res.status, 200) << res.body;
  // Compared as text, so the nulls written for NaN and infinity are visible. A bare output still
  // gets the multi envelope.
  EXPECT_EQ(res.body, R"({"multi":true,"response":{"bare-out":{"children":[null,null,1.5]}}})");
  ASSERT_EQ(seen.values.size(), 1u);
  EXPECT_TRUE(seen.values[0].is_null());
  EXPECT_TRUE(seen.changed_prop_ids.empty());
}

TEST_F(UpdateComponent, NoUpdateLeavesOutputsOutAndNothingAtAllIs204) {
  // Builds a variant of multi_request: func sets the first state, and an empty clicks removes the
  // input's value so it reads as null.
  auto with_func = [](const std::string& func, const std::string& clicks) {
    Json body = Json::parse(multi_request);
    body["state"][0]["value"] = func;
    if (clicks.empty()) body["inputs"][0].erase("value");
    return body.dump();
  };
  const Response half = update_component(app, with_func("half", "1"));
  ASSERT_EQ(half.status, 200);
  EXPECT_EQ(Json::parse(half.body)["response"], Json::parse(R"({"status":{"children":"only status"}})"));
  // keep leaves every output out, and an answer with no outputs at all is 204.
  EXPECT_EQ(update_component(app, with_func("keep", "1")).status, 204);
  const Response prevented = update_component(app, with_func("cos", ""));
  EXPECT_EQ(prevented.status, 204);
  EXPECT_TRUE(prevented.body.empty());
}

TEST_F(UpdateComponent, HandlerFailureIs500WithEscapedMessage) {
  // The key alone, with no outputs list and no states, is enough to find the callback.
  const Response res = update_component(app, R"({"output":"err-out.children",
      "inputs":[{"id":"err-btn","property":"n_clicks","value":1}]})");
  EXPECT_EQ(res.status, 500);
  // The thrown text is HTML-escaped in the 500 page, and the page names the output key.
  EXPECT_NE(res.body.find("bad &lt;b&gt;value&lt;/b&gt; &amp; more"), std::string::npos) << res.body;
  EXPECT_EQ(res.body.find("<b>"), std::string::npos);
  EXPECT_NE(res.body.find("err-out.children"), std::string::npos);
  // A handler returning the wrong number of values is its own fault, not the request's.
  EXPECT_EQ(update_component(app, R"({"output":"..p.a...p.b..","inputs":[{"id":"q","property":"value"}]})").status,
            500);
}

TEST_F(UpdateComponent, MalformedRequestsAre400WithAMessage) {
  struct Case {
    const char* body;
    const char* message_part;
  };
  // Each body fails a different check: parsing, the top-level shape, the key, the count or form of
  // inputs, an input's name, or the count of states. Each message names what was expected.
  const std::vector<Case> cases{
      {"not json", "JSON"},
      {R"(["a"])", "JSON"},
      {R"({"inputs":[]})", "no callback"},
      {R"({"output":"nowhere.children","inputs":[]})", "Unknown callback: nowhere.children"},
      {R"({"output":"bare-out.children","inputs":[]})", "expected 1 inputs values, got 0"},
      {R"({"output":"bare-out.children","inputs":{"id":"bare-btn"}})", "must be a list"},
      {R"({"output":"bare-out.children","inputs":[{"id":"other","property":"n_clicks"}]})", "bare-btn.n_clicks"},
      {R"({"output":"..store.data...status.children..","inputs":[{"id":"run-btn","property":"n_clicks","value":1}]})",
       "expected 2 state values, got 0"},
  };
  for (const auto& c : cases) {
    const Response res = update_component(app, c.body);
    EXPECT_EQ(res.status, 400) << c.body;
    EXPECT_NE(res.body.find(c.message_part), std::string::npos) << c.body << " -> " << res.body;
  }
}

TEST_F(UpdateComponent, DeepNestingIs400AndTheHandlerIsNotCalled) {
  // 120 KB nesting a list 59,000 deep: writing it back overflowed the stack.
  const std::string deep = std::string(59000, '[') + std::string(59000, ']');
  // Depth is checked while parsing, so the answer is 400 with the 512 limit named, no handler
  // runs, and seen stays empty.
  const Response res = update_component(app, R"({"output":"bare-out.children","inputs":[{"id":"bare-btn",)"
                                              R"("property":"n_clicks","value":)" + deep + "}]}");
  EXPECT_EQ(res.status, 400);
  EXPECT_NE(res.body.find("deeper than 512"), std::string::npos) << res.body;
  EXPECT_TRUE(seen.values.empty());
}

// A failing handler for each kind of failure, on a callback with and without a message output.
TEST(UpdateComponentFailures, EachKindLoggedAndShownWhereTheCallbackSaysSo) {
  struct Case {
    std::function<void()> fail;
    const char* kind;
    const char* shown;  // the text the page shows
  };
  // Input and data errors show their own text. Any other exception, typed or not, shows a generic
  // internal error line carrying what() or 'unknown error'.
  const std::vector<Case> cases{
      {[] { throw InputError("Number of points: give at least 2 <points>"); }, "input",
       "Number of points: give at least 2 <points>"},
      {[] { throw DataError("info.txt: no column \"Pathological_Status\""); }, "data",
       "info.txt: no column \"Pathological_Status\""},
      {[] { throw std::out_of_range("map::at"); }, "internal", "Internal error: map::at (see the server log)"},
      {[] { throw 42; }, "internal", "Internal error: unknown error (see the server log)"},
  };
  for (const auto& c : cases) {
    Application app;
    // Every failure throws before the return, so the three values are never used.
    auto handler = [&c](const CallbackArgs&) -> CallbackResult {
      c.fail();
      return {Json(1), Json(2), Json(3)};
    };
    app.callback({Output("fig", "figure"), Output("msg", "children"), Output("store", "data")},
                 {Input("btn", "n_clicks")}, {}, handler);
    // The second callback has no message output, so the same failure answers 500 there.
    app.callback({Output("fig2", "figure"), Output("store2", "data")}, {Input("btn2", "n_clicks")}, {}, handler);
    // Only msg.children is set as the message output, so only the first callback shows failures as
    // a message line.
    app.set_message_output(Dependency{"msg", "children"});
    const std::string request = R"({"output":"..fig.figure...msg.children...store.data..",)"
                                R"("inputs":[{"id":"btn","property":"n_clicks","value":1}]})";
    const std::string request2 = R"({"output":"..fig2.figure...store2.data..",)"
                                 R"("inputs":[{"id":"btn2","property":"n_clicks","value":1}]})";

    ::testing::internal::CaptureStderr();
    const Response shown = update_component(app, request);
    const Response failed = update_component(app, request2);
    const std::string log = ::testing::internal::GetCapturedStderr();

    // With a message output: only that output, as a message line; the rest keep their values.
    ASSERT_EQ(shown.status, 200) << c.kind;
    EXPECT_EQ(Json::parse(shown.body),
              (Json{{"multi", true},
                    {"response", {{"msg", {{"children", html::Div(Json{{"className", "kalvora-message"},
                                                                         {"role", "alert"},
                                                                         {"children", c.shown}})}}}}}}))
        << c.kind;
    // Without: 500, the message escaped in the page's <pre>.
    EXPECT_EQ(failed.status, 500) << c.kind;
    std::string escaped = c.shown;
    // Escapes <, > and the double quote in the expected text, as the 500 page does. None of the
    // cases contains &, so it is left alone here.
    for (auto [from, to] : {std::pair{"<", "&lt;"}, std::pair{">", "&gt;"}, std::pair{"\"", "&quot;"}})
      for (auto at = escaped.find(from); at != std::string::npos; at = escaped.find(from, at + 1))
        escaped.replace(at, 1, to);
    EXPECT_NE(failed.body.find("<pre>" + escaped + "</pre>"), std::string::npos) << failed.body;
    // One line each, naming the kind and the outputs.
    const std::string detail = std::string(c.shown).starts_with("Internal error: ")
                                   ? std::string(c.shown).substr(16, std::string(c.shown).find(" (see") - 16)
                                   : c.shown;
    // Each failure logs one line naming the kind and the callback's outputs, joined with commas.
    EXPECT_EQ(log, fmt::format("callback {0} error updating fig.figure, msg.children, store.data: {1}\n"
                               "callback {0} error updating fig2.figure, store2.data: {1}\n",
                               c.kind, detail));
  }
}

// A run that gave up because the server is stopping shows nothing, message output or not.
TEST(UpdateComponentFailures, AStoppedRunIsNotShownAsAnError) {
  Application app;
  // Every callback here throws Stopped in place of returning results.
  const auto stopped = [](const CallbackArgs&) -> CallbackResult { throw Stopped(); };
  app.callback({Output("fig", "figure"), Output("msg", "children")}, {Input("btn", "n_clicks")}, {}, stopped);
  app.callback(Output("fig2", "figure"), {Input("btn2", "n_clicks")}, {}, stopped);
  app.set_message_output(Dependency{"msg", "children"});
  ::testing::internal::CaptureStderr();
  const Response with_message = update_component(
      app, R"({"output":"..fig.figure...msg.children..","inputs":[{"id":"btn","property":"n_clicks","value":1}]})");
  const Response without = update_component(
      app, R"({"output":"fig2.figure","inputs":[{"id":"btn2","property":"n_clicks","value":1}]})");
  const std::string log = ::testing::internal::GetCapturedStderr();
  // Both answer 204 with an empty body, with or without a message output.
  for (const Response& res : {with_message, without}) {
    EXPECT_EQ(res.status, 204);
    EXPECT_TRUE(res.body.empty());
  }
  // The log still records each stopped run, once per callback.
  EXPECT_EQ(log, "callback stopped updating fig.figure, msg.children: the server is stopping\n"
                 "callback stopped updating fig2.figure: the server is stopping\n");
}

TEST(UpdateComponentFailures, TooFewValuesIsAnInternalErrorShownInTheMessageOutput) {
  Application app;
  app.callback({Output("fig", "figure"), Output("msg", "children")}, {Input("btn", "n_clicks")}, {},
               [](const CallbackArgs&) -> CallbackResult { return outputs(Json(1)); });
  app.set_message_output(Dependency{"msg", "children"});
  ::testing::internal::CaptureStderr();
  const Response res = update_component(app, R"({"output":"..fig.figure...msg.children..","inputs":[{"id":"btn",)"
                                             R"("property":"n_clicks","value":1}]})");
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(res.status, 200);
  const Json answer = Json::parse(res.body)["response"];
  EXPECT_FALSE(answer.contains("fig"));
  EXPECT_EQ(answer["msg"]["children"]["props"]["children"],
            "Internal error: the handler returned 1 values for 2 outputs (see the server log)");
  EXPECT_NE(log.find("callback internal error updating fig.figure, msg.children"), std::string::npos) << log;
}

// What a request sends may be of any size: where it reaches a message (the answer's text, the
// message line, the error page) or the log, only its beginning goes, with its length.
TEST(UpdateComponentFailures, ARequestsValuesReachMessagesAndTheLogAsExcerpts) {
  // One mebibyte of the letter v, sent as a value and quoted back into failures by the handler.
  const std::string huge(1 << 20, 'v');
  Application app;
  const auto quoting = [](const CallbackArgs& a) -> CallbackResult {
    throw InputError("No source is named '" + a.input(0).get<std::string>() + "'.");
  };
  app.callback({Output("fig", "figure"), Output("msg", "children")}, {Input("btn", "value")}, {}, quoting);
  app.set_message_output(Dependency{"msg", "children"});
  app.callback(Output("fig2", "figure"), {Input("btn2", "value")}, {}, quoting);
  const auto call = [&](const std::string& output, const std::string& input) {
    return fmt::format(R"({{"output":"{}","inputs":[{{"id":"{}","property":"value","value":"{}"}}]}})", output, input,
                       huge);
  };
  // A failure's message is cut as a whole: its length is the message's.
  const std::size_t message = std::string_view("No source is named '").size() + huge.size() + 2;
  // The expected told length is the whole message: the 20-character prefix, 1048576 v's, then the
  // closing quote and dot, 1048598 in all. Each Place pairs a request with its status and the
  // length its excerpt must tell.
  struct Place {
    const char* what;
    std::string body;
    int status;
    std::size_t told;  // the length the excerpt tells
  };
  // The unknown key is cut on its own, so its excerpt tells exactly the length of huge.
  const std::vector<Place> places{
      {"a callback no one registered", fmt::format(R"({{"output":"{}","inputs":[]}})", huge), 400, huge.size()},
      {"a failure shown in the callback's message line", call("..fig.figure...msg.children..", "btn"), 200, message},
      {"a failure shown on the error page", call("fig2.figure", "btn2"), 500, message},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    ::testing::internal::CaptureStderr();
    const Response res = update_component(app, place.body);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(res.status, place.status);
    // Body and log both stay under 3000 bytes, and the body states the cut text's full length as
    // '... (N bytes)'.
    EXPECT_LT(res.body.size(), 3000u) << res.body.substr(0, 300);
    EXPECT_NE(res.body.find(fmt::format("... ({} bytes)", place.told)), std::string::npos) << res.body.substr(0, 300);
    EXPECT_LT(log.size(), 3000u) << log.substr(0, 300);
  }
}

}  // namespace
}  // namespace kalvora::web
