// The registrations as the browser receives them, and the rules every callback shares: the
// "Paths" check and the empty loading texts.
#include <filesystem>
#include <map>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dashboard_fixture.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

// Output key (Dash's form: "..a.x...b.y.." for a list, "a.x" for a bare output), inputs, states.
struct Registration {
  // The output key exactly as Dash serves it: a list of outputs is wrapped in two dots and its
  // outputs are separated by three, so reordering the outputs of one callback changes its key.
  const char* output;
  // The inputs' id.property words, separated by single spaces and in the registered order, in the
  // same form joined() builds from the served list.
  const char* inputs;
  // The states in the same form; an empty string stands for a registration with no states.
  const char* states;
  // Compared with the served prevent_initial_call flag. In the table it is set only for the
  // message-line writers and for the press that writes the phenotype tables again.
  bool after_load = false;  // not called at the page's load
};

// One entry for each served registration, in the order the application registers them. The test
// compares entry by entry by index, so adding or moving a callback shifts every later entry and
// must be mirrored here. The @matrix, @choices and @again suffixes mark the outputs through which
// a second callback writes a property that an earlier entry already writes.
const std::vector<Registration> expected_registrations = {
    {"..preprocess-source-dropdown.options...preprocess-source-dropdown.value...loading-output-preprocess-distribution.children..",
     "Paths.data preprocess-button.n_clicks", "preprocess-source-dropdown.value"},
    {"..preprocess-transform-dropdown.value...preprocess-max-miss-ratio-input.value...preprocess-normalization-dropdown.value...preprocess-imputation-dropdown.value..",
     "preprocess-source-dropdown.value", "Paths.data"},
    {"..preprocess-figure.figure...loading-output-preprocess-figure.children..",
     "preprocess-button.n_clicks preprocess-source-dropdown.value",
     "Paths.data preprocess-transform-dropdown.value preprocess-max-miss-ratio-input.value "
     "preprocess-normalization-dropdown.value preprocess-imputation-dropdown.value"},
    {"..profile-phenotype-dropdown.options...profile-phenotype-dropdown.value..", "Paths.data", ""},
    {"..profile-distr-fig.figure...loading-output-phenotype-distribution.children..", "profile-phenotype-dropdown.value",
     "Paths.data"},
    {"numeric-info-inter.data", "Paths.data", ""},
    {"..profile-corr-inter.data...loading-output-phenotype-correlation.children..", "Paths.data", ""},
    {"profile-corr-fig.figure", "profile-corr-inter.data", ""},
    {"..qc-data-source-dropdown.options...qc-data-source-dropdown.value..",
     "Paths.data preprocess-source-dropdown.options", ""},
    {"..qc-samples-dropdown.options...qc-samples-dropdown.value..", "qc-data-source-dropdown.value", "Paths.data"},
    {"..qc-corr-fig.figure...qc-cv-fig.figure...loading-output-qc.children..",
     "qc-data-source-dropdown.value qc-samples-dropdown.value", "Paths.data"},
    {"..annotation-source-dropdown.options...annotation-source-dropdown.value..", "preprocess-source-dropdown.options",
     ""},
    {"..annotation-id-datatable.data...annotation-id-datatable.columns...loading-output-annotation-table.children..",
     "annotation-source-dropdown.value preprocess-source-dropdown.options", "Paths.data"},
    {"..diff-data-source-dropdown.options...diff-data-source-dropdown.value...diff-exp-analysis-methods-dropdown.value..."
     "diff-fdr-input.value...diff-log2fc-input.value..",
     "preprocess-source-dropdown.options",
     "diff-exp-analysis-methods-dropdown.value diff-fdr-input.value diff-log2fc-input.value Paths.data"},
    {"..phenotype-dropdown.options...phenotype-dropdown.value..", "profile-phenotype-dropdown.options", "Paths.data"},
    {"..target-groups-dropdown.options...target-groups-dropdown.value...refer-groups-dropdown.options...refer-groups-dropdown.value..",
     "phenotype-dropdown.value", ""},
    {"..diff-inter.data...loading-output-diff-calculation.children..",
     "diff-data-source-dropdown.value preprocess-source-dropdown.options run-diff-button.n_clicks",
     "diff-exp-analysis-methods-dropdown.value target-groups-dropdown.value refer-groups-dropdown.value "
     "phenotype-dropdown.value diff-fdr-input.value diff-log2fc-input.value Paths.data"},
    {"..diff-fig-source-dropdown.options...diff-fig-source-dropdown.value..",
     "run-diff-button.n_clicks preprocess-source-dropdown.options diff-inter.data", "Paths.data"},
    {"..diff-gene-dropdown.options...diff-gene-dropdown.value..",
     "run-diff-button.n_clicks diff-inter.data diff-fig-source-dropdown.value diff-gene-dropdown.search_value",
     "Paths.data diff-gene-dropdown.value"},
    {"..diff-volcano-fig.figure...loading-output-diff-volcano.children..",
     "run-diff-button.n_clicks diff-inter.data diff-fig-source-dropdown.value", "Paths.data"},
    {"..diff-box-fig.figure...loading-output-diff-box.children..",
     "run-diff-button.n_clicks diff-inter.data diff-fig-source-dropdown.value diff-gene-dropdown.value",
     "Paths.data target-groups-dropdown.value refer-groups-dropdown.value phenotype-dropdown.value "
     "path-check-result.data"},
    {"..decomposition-data-source-dropdown.options...decomposition-data-source-dropdown.value..",
     "preprocess-source-dropdown.options", "Paths.data"},
    {"..decomposition-figure-source-dropdown.options...decomposition-figure-source-dropdown.value..",
     "run-decomposition-button.n_clicks preprocess-source-dropdown.options decomposition-inter.data", "Paths.data"},
    {"..decomposition-figure-phenotype-dropdown.options...decomposition-figure-phenotype-dropdown.value..",
     "run-decomposition-button.n_clicks preprocess-source-dropdown.options", ""},
    {"..decomposition-inter.data...loading-output-decomposition.children..",
     "run-decomposition-button.n_clicks preprocess-source-dropdown.options decomposition-data-source-dropdown.options",
     "decomposition-data-source-dropdown.value decomposition-method-dropdown.value Paths.data"},
    {"decomposition-figure-1.figure",
     "run-decomposition-button.n_clicks decomposition-inter.data decomposition-figure-source-dropdown.value "
     "decomposition-figure-phenotype-dropdown.value",
     "Paths.data"},
    {"decomposition-figure-2.figure",
     "run-decomposition-button.n_clicks decomposition-inter.data decomposition-figure-source-dropdown.value "
     "decomposition-figure-phenotype-dropdown.value",
     "Paths.data"},
    {"..clustering-source-dropdown.options...clustering-source-dropdown.value...clustering-number-input.value..",
     "preprocess-source-dropdown.options", "clustering-number-input.value Paths.data"},
    {"..clustering-phenotype-dropdown.options...clustering-phenotype-dropdown.value..",
     "profile-phenotype-dropdown.options", "Paths.data"},
    {"..feature-clustering-inter.data...clustering-figure-source.options...clustering-figure-source.value..."
     "loading-output-feature-clustering.children..",
     "run-feature-clustering-button.n_clicks clustering-source-dropdown.options",
     "clustering-number-input.value clustering-source-dropdown.value clustering-phenotype-dropdown.value Paths.data"},
    {"..clustering-figure-1.figure...loading-output-clustering-figure-1.children..",
     "run-feature-clustering-button.n_clicks clustering-source-dropdown.options clustering-figure-source.value "
     "feature-clustering-inter.data",
     "clustering-number-input.value clustering-source-dropdown.value clustering-phenotype-dropdown.value Paths.data"},
    {"..assoc-data-source-dropdown.options...assoc-data-source-dropdown.value...loading-phenotype-feature-1.parent_className..",
     "preprocess-source-dropdown.options",
     "Paths.data"},
    {"..assoc-phenotype-dropdown.options...assoc-phenotype-dropdown.value..", "numeric-info-inter.data", "Paths.data"},
    {"..assoc-target-phenotype-dropdown.options...assoc-target-phenotype-dropdown.value..",
     "profile-phenotype-dropdown.options", "Paths.data"},
    {"..assoc-target-groups-dropdown.options...assoc-target-groups-dropdown.value..",
     "assoc-target-phenotype-dropdown.value", "Paths.data"},
    {"..feature-sets-inter.data...loading-output-phenotype-feature-2.children..",
     "diff-inter.data decomposition-inter.data feature-clustering-inter.data", "Paths.data"},
    {"..assoc-feature-set-dropdown.options...assoc-feature-set-dropdown.value..",
     "assoc-data-source-dropdown.value feature-sets-inter.data", "Paths.data"},
    {"..phenotype-feature-result-inter.data...loading-output-phenotype-feature-1.children..",
     "run-assoc-button.n_clicks feature-sets-inter.data numeric-info-inter.data assoc-feature-set-dropdown.options",
     "assoc-data-source-dropdown.value assoc-phenotype-dropdown.value assoc-target-phenotype-dropdown.value "
     "assoc-target-groups-dropdown.value assoc-feature-set-dropdown.value Paths.data"},
    {"..assoc-corr-fig.figure...loading-output-phenotype-feature-corr.children...assoc-roc-figure-feature-dropdown.options...assoc-roc-figure-feature-dropdown.value..",
     "run-assoc-button.n_clicks phenotype-feature-result-inter.data assoc-roc-figure-feature-dropdown.search_value",
     "Paths.data assoc-roc-figure-feature-dropdown.value"},
    {"..assoc-roc-fig.figure...loading-output-phenotype-feature-roc.children..",
     "run-assoc-button.n_clicks phenotype-feature-result-inter.data assoc-roc-figure-feature-dropdown.value",
     "Paths.data"},
    {"..enrich-data-source-dropdown.options...enrich-data-source-dropdown.value...loading-phenotype-enrich-figure1.parent_className..",
     "preprocess-source-dropdown.options",
     "Paths.data"},
    {"..enrich-feature-set-dropdown.options...enrich-feature-set-dropdown.value..",
     "feature-sets-inter.data enrich-data-source-dropdown.options enrich-data-source-dropdown.value",
     "enrich-data-source-dropdown.value enrich-feature-set-dropdown.value Paths.data"},
    {"..enrich-ora-fig.figure...loading-output-phenotype-enrich-figure1.children..",
     "feature-sets-inter.data enrich-data-source-dropdown.value enrich-feature-set-dropdown.value "
     "enrich-gene-sets-dropdown.value",
     "Paths.data"},
    {"..enrich-gene-sets-dropdown.options...enrich-gene-sets-dropdown.value..", "Paths.data", ""},
    // The sections' message lines, each also written by a callback of its own after the load, which
    // follows the lines it writes (the page holds it back while another writer of them is pending).
    {"..loading-output-diff-calculation.children@matrix..",
     "loading-output-preprocess-figure.children loading-output-diff-calculation.children", "Paths.data", true},
    {"..loading-output-decomposition.children@matrix..",
     "loading-output-preprocess-figure.children loading-output-decomposition.children", "Paths.data", true},
    {"..loading-output-feature-clustering.children@matrix...loading-output-clustering-figure-1.children@matrix..",
     "loading-output-preprocess-figure.children loading-output-feature-clustering.children "
     "loading-output-clustering-figure-1.children",
     "Paths.data", true},
    {"..loading-output-phenotype-feature-1.children@choices..",
     "assoc-phenotype-dropdown.value assoc-target-phenotype-dropdown.value assoc-target-groups-dropdown.value "
     "assoc-feature-set-dropdown.value loading-output-preprocess-figure.children loading-output-phenotype-feature-1.children",
     "assoc-data-source-dropdown.value numeric-info-inter.data feature-sets-inter.data Paths.data", true},
    {"..loading-output-phenotype-enrich-figure1.children@matrix..",
     "loading-output-preprocess-figure.children loading-output-phenotype-enrich-figure1.children",
     "feature-sets-inter.data enrich-data-source-dropdown.value enrich-feature-set-dropdown.value "
     "enrich-gene-sets-dropdown.value Paths.data",
     true},
    // The phenotype tables a page load could not write, written again by a press.
    {"..numeric-info-inter.data@again...profile-corr-inter.data@again...loading-output-phenotype-correlation.children@again..",
     "preprocess-button.n_clicks", "numeric-info-inter.data profile-corr-inter.data Paths.data", true},
};

// Flattens a served dependency list into id.property words, as written in expected_registrations.
// For example, [{id a, property x}, {id b, property y}] gives "a.x b.y", and an empty list gives
// "", which matches the entries that have no states.
std::string joined(const Json& deps) {
  std::string out;
  // The separator depends on whether out is still empty, so the first word gets no leading space.
  for (const auto& d : deps)
    out += fmt::format("{}{}.{}", out.empty() ? "" : " ", d["id"].get<std::string>(), d["property"].get<std::string>());
  return out;
}

// Checks the served dependency list against the table entry by entry, checks that no output has
// two writers, and checks which callbacks mark a loading indicator while they run.
TEST(Wiring, DependenciesServedInRegistrationOrderWithBareOutputsAndInitialCalls) {
  SmallProject project("deps");
  Dashboard dash(project.paths);
  EXPECT_EQ(dash.app.title(), "Kalvora Dashboard");
  // This is the route the Dash page fetches at load to learn its callbacks; it must answer with
  // JSON.
  const web::Response res = dash.get("/_dash-dependencies");
  ASSERT_EQ(res.status, 200);
  // rfind from position 0 tests for a prefix, so a content type carrying a charset parameter still
  // passes.
  EXPECT_EQ(res.content_type.rfind("application/json", 0), 0u) << res.content_type;
  const Json deps = Json::parse(res.body);
  // Checking the literal count as well as the table size makes an added or removed callback fail
  // here with a count, before the entry-by-entry loop.
  ASSERT_EQ(deps.size(), 50u);
  ASSERT_EQ(deps.size(), expected_registrations.size());
  // 110 outputs, none written by two callbacks: a line's second writer writes a marked duplicate.
  std::set<std::string> outputs;
  // named counts outputs with repetition, while the set keeps each id.property once.
  std::size_t named = 0;
  for (const auto& cb : dash.app.callbacks()) {
    for (const auto& output : cb.outputs) outputs.insert(output.id_prop());
    named += cb.outputs.size();
  }
  EXPECT_EQ(outputs.size(), 110u);
  // The two counts are equal only when no id.property is written by two callbacks; a shared output
  // would make the set smaller than named.
  EXPECT_EQ(named, outputs.size());
  // SCOPED_TRACE adds the index to every failure, which points straight at the entry in
  // expected_registrations that differs.
  for (std::size_t i = 0; i < deps.size(); ++i) {
    SCOPED_TRACE(fmt::format("registration {}", i));
    EXPECT_EQ(deps[i]["output"], expected_registrations[i].output);
    EXPECT_EQ(joined(deps[i]["inputs"]), expected_registrations[i].inputs);
    EXPECT_EQ(joined(deps[i]["state"]), expected_registrations[i].states);
    EXPECT_EQ(deps[i]["prevent_initial_call"], expected_registrations[i].after_load);
  }
  // While a call of a section's run computes, its line's loading indicator is marked running; the
  // enrichment chart, once asked for, takes away the mark its card's first answer may have set.
  std::map<std::string, Json> running;
  // Only callbacks whose served entry has a running field are collected, keyed by output key. The
  // map comparison below therefore also fails when a callback gains or loses that field.
  for (const Json& cb : deps)
    if (cb.contains("running")) running[cb["output"]] = cb["running"];
  // Builds the expected running field for one loading indicator: its parent_className takes the
  // during classes while the call runs and goes back to kalvora-line once the call is over.
  const auto marks = [](const char* loading, const char* during) {
    return Json{{"running", {{std::string(loading) + ".parent_className", during}}},
                {"runningOff", {{std::string(loading) + ".parent_className", "kalvora-line"}}}};
  };
  // Four entries set kalvora-running while they compute. The enrichment chart's entry sets plain
  // kalvora-line instead, which clears a mark left by its card's first answer rather than adding
  // one.
  const std::map<std::string, Json> expected = {
      {"..diff-inter.data...loading-output-diff-calculation.children..", marks("loading-diff-calculation", "kalvora-line kalvora-running")},
      {"..decomposition-inter.data...loading-output-decomposition.children..", marks("loading-decomposition", "kalvora-line kalvora-running")},
      {"..feature-clustering-inter.data...clustering-figure-source.options...clustering-figure-source.value..."
       "loading-output-feature-clustering.children..",
       marks("loading-feature-clustering", "kalvora-line kalvora-running")},
      {"..phenotype-feature-result-inter.data...loading-output-phenotype-feature-1.children..",
       marks("loading-phenotype-feature-1", "kalvora-line kalvora-running")},
      {"..enrich-ora-fig.figure...loading-output-phenotype-enrich-figure1.children..",
       marks("loading-phenotype-enrich-figure1", "kalvora-line")}};
  // Map equality checks keys and values alike, so an indicator under the wrong callback fails here
  // too.
  EXPECT_EQ(running, expected);
}

// Two dashboards in one process, each built on a separate small project, answer the same callback.
// Each must write into its own project's output folder and reject the other's path.
TEST(Wiring, EachApplicationServesItsOwnProject) {
  SmallProject a("own-a"), b("own-b");
  Dashboard first(a.paths), second(b.paths);
  // The test expects this answer to leave protein_preprocess.txt in the project's Preprocess
  // folder, which the checks below look for.
  first.answer("preprocess-source-dropdown.options");
  second.answer("preprocess-source-dropdown.options");
  EXPECT_TRUE(fs::exists(a.out_dir / "Preprocess" / "protein_preprocess.txt"));
  EXPECT_TRUE(fs::exists(b.out_dir / "Preprocess" / "protein_preprocess.txt"));
  // The first application refuses the second's project.
  EXPECT_NE(first.failure("preprocess-source-dropdown.options", {{"Paths.data", b.paths}}).find("another project"),
            std::string::npos);
}

// A request that names another project (or none) is refused before anything is read or
// written, whether "Paths" is an input or a state of the callback.
TEST(Wiring, RequestsForAnotherProjectAreRefusedBeforeAnyWork) {
  SmallProject project("refuse");
  Dashboard dash(project.paths);
  SmallProject other("refuse-other");
  // The rejected values are another existing project, null, an empty string, and this project's
  // own path with a trailing tab. The last one means the comparison must match the text exactly,
  // with no trimming.
  const std::vector<Json> foreign = {Json(other.paths), Json(), Json(""), Json(project.paths + "\t")};
  // In the registration table the first two callbacks take Paths.data as an input and the last
  // three take it as a state, so both places are tried.
  const std::vector<std::string> callbacks = {"preprocess-source-dropdown.options", "numeric-info-inter.data",
                                              "diff-inter.data", "qc-corr-fig.figure",
                                              "preprocess-transform-dropdown.value"};
  for (const Json& paths : foreign) {
    for (const auto& cb : callbacks) {
      SCOPED_TRACE(fmt::format("{} with {}", cb, paths.dump()));
      // The differential settings are complete and valid, so for diff-inter.data the project path
      // is the only reason left to refuse. The same values are sent to every callback in the list.
      const std::string shown = dash.failure(cb, {{"Paths.data", paths},
                                               {"diff-data-source-dropdown.value", "Protein"},
                                               {"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"},
                                               {"phenotype-dropdown.value", "Group"},
                                               {"target-groups-dropdown.value", "Tumor"},
                                               {"refer-groups-dropdown.value", "Normal"},
                                               {"diff-fdr-input.value", 0.05},
                                               {"diff-log2fc-input.value", 2}},
                                         {"run-diff-button.n_clicks"});
      // The refusal must reach the answer as text containing "another project", whatever form the
      // bad path takes.
      EXPECT_NE(shown.find("another project"), std::string::npos) << shown;
    }
  }
  // Both output folders still being empty shows that no callback wrote anything before refusing,
  // for any of the paths tried.
  EXPECT_TRUE(fs::is_empty(project.out_dir));
  EXPECT_TRUE(fs::is_empty(other.out_dir));
}

// The page's first calls send every property it has not set yet as null: no callback fails on
// them, and every loading indicator gets the empty text.
TEST(Wiring, InitialCallsWithUnsetValuesAnswerWithoutErrorAndEmptyLoadingTexts) {
  // Calls every registered callback once, naming each by its first output and passing no values,
  // the way the page's first calls leave properties unset.
  SmallProject project("initial");
  Dashboard dash(project.paths);
  for (const auto& cb : dash.app.callbacks()) {
    const std::string first = cb.outputs.front().id_prop();
    SCOPED_TRACE(first);
    const web::Response res = dash.call(first);
    // A callback the page calls only after its load has nothing to say of a page that shows nothing.
    if (cb.prevent_initial_call) {
      // 204 is Dash's answer for "no update". A callback held back until after the load must give
      // it, rather than an error or a body.
      EXPECT_EQ(res.status, 204) << res.body;
      continue;
    }
    // Every other callback must answer normally, and its body must carry a response object.
    ASSERT_EQ(res.status, 200) << res.body;
    const Json answer = Json::parse(res.body)["response"];
    for (const auto& out : cb.outputs) {
      // Each declared output must appear in the answer under its id and property, so no callback
      // can leave some of its outputs unanswered at load.
      ASSERT_TRUE(answer.contains(out.id) && answer[out.id].contains(out.property)) << out.id_prop();
      // Loading texts are found by the id prefix and must be the empty string; any other output
      // may hold whatever the callback returns, including null.
      if (out.id.rfind("loading-output-", 0) == 0) {
        EXPECT_EQ(answer[out.id][out.property], "");
      }
    }
  }
}

}  // namespace
}  // namespace kalvora::servane::testing
