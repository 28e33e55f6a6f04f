/*
 * Checks how Application registers callbacks and describes them to the Dash renderer. output_key
 * builds the key a callback is found by, and dependencies() gives the JSON list the page loads.
 * Registration refuses an output claimed twice, a callback with no input, and a duplicate-marked
 * output without prevent_initial_call. Each test builds its own Application and registers handlers
 * that are never run, so only the bookkeeping is checked. The CallbackArgs trigger helpers are
 * tested on their own, with hand-filled changed_prop_ids.
 */
#include "web/dash/application.h"

#include <gtest/gtest.h>

namespace kalvora::web {
namespace {

// A handler that returns no values. These tests only register callbacks and never call one, so its
// result never matters.
CallbackResult nothing(const CallbackArgs&) { return {}; }

TEST(OutputKey, SingleListAndEscapedIds) {
  struct Case {
    std::vector<Dependency> outputs;
    bool multi;
    std::string key;
  };
  // A single output joins id and property with a dot. With multi set, the key opens and closes
  // with two dots and separates outputs with three, so store.data and status.children give
  // ..store.data...status.children... A dot inside an id is escaped with a backslash, as in
  // a\.b.value.
  const std::vector<Case> cases{
      {{{"graph", "figure"}}, false, "graph.figure"},
      {{{"graph", "figure"}}, true, "..graph.figure.."},
      {{{"store", "data"}, {"status", "children"}}, true, "..store.data...status.children.."},
      {{{"a.b", "value"}}, false, "a\\.b.value"},
  };
  for (const auto& c : cases) EXPECT_EQ(output_key(c.outputs, c.multi), c.key);
}

TEST(Application, DependenciesListEveryCallbackInDashShape) {
  Application app("t");
  app.callback(Output("out", "children"), {Input("btn", "n_clicks")}, {}, nothing);
  // The trailing true is prevent_initial_call, which is listed as true for this callback below.
  // Because the outputs come as a list, the key takes the multi form.
  app.callback({Output("g", "figure"), Output("t", "data")}, {Input("s", "data")}, {State("dd", "value")}, nothing,
               true);
  const Json deps = app.dependencies();
  ASSERT_EQ(deps.size(), 2u);
  EXPECT_EQ(deps[0]["output"], "out.children");
  EXPECT_EQ(deps[0]["inputs"], Json::parse(R"([{"id":"btn","property":"n_clicks"}])"));
  EXPECT_EQ(deps[0]["state"], Json::array());
  EXPECT_EQ(deps[0]["prevent_initial_call"], false);
  EXPECT_EQ(deps[1]["output"], "..g.figure...t.data..");
  EXPECT_EQ(deps[1]["state"], Json::parse(R"([{"id":"dd","property":"value"}])"));
  EXPECT_EQ(deps[1]["prevent_initial_call"], true);
  EXPECT_TRUE(deps[1]["clientside_function"].is_null());
  // find looks a callback up only by its full key. The multi key finds the second callback, while
  // one of its outputs on its own finds nothing.
  EXPECT_NE(app.find("..g.figure...t.data.."), nullptr);
  EXPECT_EQ(app.find("g.figure"), nullptr);
  EXPECT_FALSE(deps[0].contains("running")) << "the renderer reads a running key as props to set";
  // What the page sets while a call computes, named by an output of the callback, in Dash's shape.
  app.add_running(Dependency{"t", "data"}, {{"box", "className"}, "busy", "idle"});
  // add_running attaches to the callback that writes the named output, here the second one. Each
  // entry gives a component property, the value it takes while the call computes, and the value it
  // takes after.
  app.add_running(Dependency{"t", "data"}, {{"line", "style"}, Json{{"opacity", 0.5}}, Json::object()});
  // The entries are grouped by phase and keyed by id.property: running holds each entry's first
  // value and runningOff each entry's second.
  EXPECT_EQ(app.dependencies()[1]["running"],
            Json::parse(R"({"running":{"box.className":"busy","line.style":{"opacity":0.5}},)"
                        R"("runningOff":{"box.className":"idle","line.style":{}}})"));
  // A running entry naming an output that no callback writes is refused with invalid_argument.
  EXPECT_THROW(app.add_running(Dependency{"nobody", "children"}, {{"box", "className"}, "", ""}), std::invalid_argument);
}

TEST(Application, RefusesAnOutputWrittenTwice) {
  Application app;
  app.callback(Output("out", "children"), {Input("a", "value")}, {}, nothing);
  // out.children already belongs to the first callback, so this whole registration is refused,
  // including x.y.
  EXPECT_THROW(app.callback({Output("x", "y"), Output("out", "children")}, {Input("b", "value")}, {}, nothing),
               std::invalid_argument);
  // An output repeated within a single registration is refused too.
  EXPECT_THROW(app.callback({Output("z", "y"), Output("z", "y")}, {Input("b", "value")}, {}, nothing),
               std::invalid_argument);
  // A refused registration leaves nothing behind: its other outputs stay free.
  EXPECT_NO_THROW(app.callback(Output("x", "y"), {Input("b", "value")}, {}, nothing));
  // Another property of the same component is a different output.
  EXPECT_NO_THROW(app.callback(Output("out", "style"), {Input("a", "value")}, {}, nothing));
  // A callback with no inputs is refused.
  EXPECT_THROW(app.callback(Output("q", "children"), {}, {}, nothing), std::invalid_argument);
  // Three callbacks are stored: the first one, then x.y and out.style, which were accepted after
  // the refusals.
  EXPECT_EQ(app.callbacks().size(), 3u);
}

// A second writer of a property is a callback of its own, known to the page by its marked output,
// and only after the page's load; each mark writes once.
TEST(Application, TakesADuplicateOutputOnlyAfterTheLoad) {
  Application app;
  app.callback({Output("store", "data"), Output("line", "children")}, {Input("run", "n_clicks")}, {}, nothing);
  // Output::duplicate marks a second writer of line.children with the tag notice, which gives it
  // the key line.children@notice.
  const Output again = Output::duplicate("line", "children", "notice");
  // Without prevent_initial_call the duplicate output is refused.
  EXPECT_THROW(app.callback(again, {Input("other", "children")}, {}, nothing), std::invalid_argument);
  EXPECT_NO_THROW(app.callback(again, {Input("other", "children")}, {}, nothing, /*prevent_initial_call=*/true));
  // The same mark used a second time is refused, even with prevent_initial_call set.
  EXPECT_THROW(app.callback({Output::duplicate("line", "children", "notice")}, {Input("x", "value")}, {}, nothing, true),
               std::invalid_argument);
  // The duplicate is found by its marked key, and the first callback is still found by its multi
  // key.
  ASSERT_NE(app.find("line.children@notice"), nullptr);
  EXPECT_NE(app.find("..store.data...line.children.."), nullptr);
  const Json listed = app.dependencies()[1];
  EXPECT_EQ(listed["output"], "line.children@notice");
  EXPECT_EQ(listed["prevent_initial_call"], true);
}

TEST(CallbackArgs, TriggeredByNamesIdAndProperty) {
  CallbackArgs args;
  // triggered_by compares a whole id.property. triggered_by_id takes the id as everything before
  // the last dot, so run.btn matches run.btn.n_clicks, while run and d, being only prefixes, match
  // nothing.
  args.changed_prop_ids = {"run.btn.n_clicks", "dd.value"};
  EXPECT_TRUE(args.triggered_by("dd.value"));
  EXPECT_FALSE(args.triggered_by("dd.options"));
  EXPECT_TRUE(args.triggered_by_id("run.btn"));
  EXPECT_FALSE(args.triggered_by_id("run"));
  EXPECT_FALSE(args.triggered_by_id("d"));
}

}  // namespace
}  // namespace kalvora::web
