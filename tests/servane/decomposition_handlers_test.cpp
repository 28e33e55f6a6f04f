// The dimensionality-reduction card from the run to both figures on the small project.
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/project/result_tables.h"
#include "dashboard_fixture.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

// The five tables a PCA run writes for each source, each appended to the source's base name; the
// first test expects all five beside "protein_preprocess".
const char* const suffixes[] = {"_PCA_components.txt", "_PCA_score.txt", "_PCA_corr.txt", "_PCA_variance.txt",
                                "_PCA_contribution.txt"};

// Reads a whole file unchanged, so a summary can be compared byte for byte before and after a
// call; a file that cannot be opened gives an empty string.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DecompositionHandlers : public ::testing::Test {
 protected:
  // Runs before each test: it replaces the project's sample-information table, then asks once for
  // the preprocessing card's source options, as a page load does, before any decomposition call.
  void SetUp() override {
    // Phenotypes of every kind the score figure meets: text with a missing value, whole and
    // fractional numbers, a tagged categorical and a numerical one; S12 is not listed.
    std::string info = "SampleID\tPathological_Status\tGrade\tScore\tStage(Categorical)\tAge(Numerical)\tPairs\n";
    // Rows for S01..S11 only. For s = 7 the format gives "S07\tNormal\t1\t1.5\tI\t47\tP4". Status
    // is Tumor up to S06 except S03 ("NA"), Grade is 2 then 1, Score is "2.0" then "1.5", Stage is
    // "I" for odd s, Age is 40 + s, and Pairs is P((s + 1) / 2), so S01 and S02 share P1.
    for (int s = 1; s <= 11; ++s)
      info += fmt::format("S{:02}\t{}\t{}\t{}\t{}\t{}\tP{}\n", s, s == 3 ? "NA" : s <= 6 ? "Tumor" : "Normal",
                          s <= 6 ? 2 : 1, s <= 6 ? "2.0" : "1.5", s % 2 ? "I" : "II", 40 + s, (s + 1) / 2);
    // Binary mode keeps the "\n" endings as written; the file replaces info.txt at the project
    // root, the table a failed run calls Meta.
    std::ofstream(project.root / "info.txt", std::ios::binary) << info;
    dash.answer("preprocess-source-dropdown.options");
  }

  // One call of the run callback with n_clicks 1. `changed` decides what the call stands for: the
  // button by default, a press, while an empty list stands for a page load. Returns the stored
  // summary path, or null when the callback waits.
  Json run(const Json& sources, const Json& method = "PCA", const std::vector<std::string>& changed = {button}) {
    return dash.answer("decomposition-inter.data", {{"decomposition-data-source-dropdown.value", sources},
                                                    {"decomposition-method-dropdown.value", method},
                                                    {"run-decomposition-button.n_clicks", 1}},
                       changed)["decomposition-inter"]["data"];
  }
  // Draws figure 1 (scores) or 2 (variance) from a summary path, a source and a phenotype, and
  // returns only the figure's JSON; the default phenotype is the one the phenotype dropdown starts
  // at.
  Json figure(int which, const Json& summary, const Json& source, const Json& phenotype = "Pathological_Status") {
    const std::string id = "decomposition-figure-" + std::to_string(which);
    const Json answer = dash.answer(id + ".figure", {{"decomposition-inter.data", summary},
                                                     {"decomposition-figure-source-dropdown.value", source},
                                                     {"decomposition-figure-phenotype-dropdown.value", phenotype}});
    return answer[id]["figure"];
  }
  Table summary_table() const { return callbacks::read_result_path((folder() / "summary.txt").string()); }
  // Every run writes its summary and its tables into this folder under the output folder.
  fs::path folder() const { return project.out_dir / "Decomposition"; }

  static constexpr const char* button = "run-decomposition-button.n_clicks";
  // Declared before `dash`, so the project exists on disk before the dashboard is built from its
  // paths; each test gets a fresh pair.
  SmallProject project{"decomposition"};
  Dashboard dash{project.paths};
};

// One source as text is the list of that one source; the summary names the tables beside it.
TEST_F(DecompositionHandlers, RunWritesFiveTablesPerSourceAndTheSummary) {
  // Both forms of one source must give the same summary; the second pass reruns and still leaves
  // one row, so a rerun replaces the summary rather than adding to it.
  for (const Json& sources : {Json("Protein"), Json::array({"Protein"})}) {
    SCOPED_TRACE(sources.dump());
    const Json summary = run(sources);
    EXPECT_EQ(summary, (folder() / "summary.txt").string());
    const Table t = summary_table();
    EXPECT_EQ(t.columns, (std::vector<std::string>{"Source", "Method", "BaseName", "MatrixStamp"}));
    ASSERT_EQ(t.n_rows(), 1u);
    EXPECT_EQ(t.column("Source").text(0), "Protein");
    EXPECT_EQ(t.column("Method").text(0), "PCA");
    EXPECT_EQ(t.column("BaseName").text(0), "protein_preprocess");
    for (const char* suffix : suffixes) EXPECT_TRUE(fs::is_regular_file(folder() / (std::string("protein_preprocess") + suffix))) << suffix;
    const auto scores = callbacks::read_expr_path((folder() / "protein_preprocess_PCA_score.txt").string());
    ASSERT_TRUE(scores);
    // One row of scores per sample, all twelve, S12 included although SetUp left it out of
    // info.txt, with PC1 as the first column.
    EXPECT_EQ(scores->n_rows(), 12u);
    EXPECT_EQ(scores->columns.front(), "PC1");
  }
}

// No source: a press is refused with a message, a page load waits; neither makes the folder.
TEST_F(DecompositionHandlers, NoSourceMakesNoFolder) {
  // Null, "" and [] all count as no source: a press fails with the message, and the same values
  // without a trigger yield null.
  for (const Json& nothing : {Json(), Json(""), Json::array()}) {
    SCOPED_TRACE(nothing.dump());
    EXPECT_EQ(dash.failure("decomposition-inter.data", {{"decomposition-data-source-dropdown.value", nothing},
                                                        {"decomposition-method-dropdown.value", "PCA"}},
                           {button}),
              "Choose at least one data source (\"Process data source(s)\").");
    // `{}` as changed stands for a page load: the callback waits and answers null instead of
    // failing.
    EXPECT_TRUE(run(nothing, "PCA", {}).is_null());
    EXPECT_FALSE(fs::exists(folder()));
  }
}

// A method other than PCA reads each chosen matrix but computes nothing: an empty summary.
TEST_F(DecompositionHandlers, OtherMethodsWriteAnEmptySummary) {
  // Null and "ICA" both take the non-PCA path: the summary is only its header line, and no score
  // table appears.
  for (const Json& method : {Json(), Json("ICA")}) {
    SCOPED_TRACE(method.dump());
    EXPECT_EQ(run(Json::array({"Protein", "Other"}), method), (folder() / "summary.txt").string());
    EXPECT_EQ(read_text(folder() / "summary.txt"), "Source\tMethod\tBaseName\tMatrixStamp\n");
    EXPECT_FALSE(fs::exists(folder() / "protein_preprocess_PCA_score.txt"));
  }
  // With Other's preprocessed matrix gone, a press with "ICA" still fails naming that path, so a
  // non-PCA run reads every chosen matrix.
  fs::remove(project.out_dir / "Preprocess" / "other_preprocess.txt");
  const std::string shown = dash.failure("decomposition-inter.data",
                                         {{"decomposition-data-source-dropdown.value", "Other"},
                                          {"decomposition-method-dropdown.value", "ICA"}},
                                         {button});
  EXPECT_NE(shown.find("has no preprocessed matrix (" + (project.out_dir / "Preprocess" / "other_preprocess.txt").string()), std::string::npos) << shown;
}

// The folder is never emptied; a source chosen twice is listed twice.
TEST_F(DecompositionHandlers, LaterRunsLeaveTheTablesOfOtherSources) {
  // Runs Protein and Other and keeps Other's score table, then reruns with Protein chosen twice.
  // Other's table must stay byte for byte, and the summary must list two Protein rows.
  run(Json::array({"Protein", "Other"}));
  const std::string other_scores = read_text(folder() / "other_preprocess_PCA_score.txt");
  run(Json::array({"Protein", "Protein"}));
  const Table t = summary_table();
  ASSERT_EQ(t.n_rows(), 2u);
  EXPECT_EQ(t.column("Source").text(1), "Protein");
  EXPECT_EQ(read_text(folder() / "other_preprocess_PCA_score.txt"), other_scores);
  // The figure-source dropdown repeats a duplicated source as the summary lists it and starts at
  // the first option.
  const Json sources = dash.answer("decomposition-figure-source-dropdown.options",
                                   {{"decomposition-inter.data", (folder() / "summary.txt").string()}});
  EXPECT_EQ(sources["decomposition-figure-source-dropdown"], Json::parse(R"({"options":[
      {"label":"Protein","value":"Protein"},{"label":"Protein","value":"Protein"}],"value":"Protein"})"));
}

// A page load or a new list of sources answers the existing summary; only the button replaces it.
TEST_F(DecompositionHandlers, OnlyTheRunButtonReplacesTheResults) {
  // With no summary on disk yet, a call triggered by the preprocessing source list still runs and
  // writes one naming Other.
  EXPECT_EQ(run("Other", "PCA", {"preprocess-source-dropdown.options"}), (folder() / "summary.txt").string());
  const std::string first = read_text(folder() / "summary.txt");
  EXPECT_NE(first.find("Other"), std::string::npos);
  // Each non-press trigger (a load, new preprocessing sources, new decomposition sources) answers
  // the same path and leaves the summary as the Other run wrote it, though Protein is now chosen.
  for (const std::vector<std::string>& changed : std::vector<std::vector<std::string>>{
           {}, {"preprocess-source-dropdown.options"}, {"decomposition-data-source-dropdown.options"}}) {
    EXPECT_EQ(run("Protein", "PCA", changed), (folder() / "summary.txt").string());
    EXPECT_EQ(read_text(folder() / "summary.txt"), first);
  }
  // Only the pressed run replaces the summary, whose first row then names Protein.
  run("Protein");
  EXPECT_EQ(summary_table().column("Source").text(0), "Protein");
}

TEST_F(DecompositionHandlers, FailuresAreNamedAndLeaveTheLastResults) {
  // A good Protein run comes first, so each failure below can be checked against the summary it
  // leaves.
  const Json summary = run("Protein");
  const std::string before = read_text(folder() / "summary.txt");
  struct Case {
    Json sources;
    const char* said;
  };
  // A matrix of one sample stands for any matrix PCA cannot use.
  std::ofstream(project.out_dir / "Preprocess" / "other_preprocess.txt") << "SampleID\tF01\nS01\t1.5\n";
  // Each case pairs a source list with text the failure message must contain. The third includes
  // Protein, which alone would succeed, yet the summary must still equal the earlier one, so a
  // failed run writes no part of it.
  const Case cases[] = {
      {Json::array({"Protein", "Nope"}), "has no data source 'Nope' (\"Process data source(s)\")."},
      {Json::array(), "Choose at least one data source"},
      {Json::array({"Protein", "Other"}), "other_preprocess.txt): PCA needs at least 2 samples; the matrix has 1."},
  };
  for (const Case& c : cases) {
    const std::string shown = dash.failure("decomposition-inter.data",
                                           {{"decomposition-data-source-dropdown.value", c.sources},
                                            {"decomposition-method-dropdown.value", "PCA"}},
                                           {button});
    // find gives npos when the text is absent; the shown message is printed when the check fails.
    EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
    EXPECT_EQ(read_text(folder() / "summary.txt"), before);
  }
}

// Of SetUp's columns, the expected options leave out SampleID, Age(Numerical) and Pairs, keep the
// header's order, and start at Pathological_Status.
TEST_F(DecompositionHandlers, PhenotypeChoicesLeaveOutNumericalOnes) {
  const Json answer = dash.answer("decomposition-figure-phenotype-dropdown.options");
  EXPECT_EQ(answer["decomposition-figure-phenotype-dropdown"], Json::parse(R"j({"options":[
      {"label":"Pathological_Status","value":"Pathological_Status"},{"label":"Grade","value":"Grade"},
      {"label":"Score","value":"Score"},{"label":"Stage(Categorical)","value":"Stage(Categorical)"}],
      "value":"Pathological_Status"})j"));
}

// The score figure's phenotype is no choice of the run: a page load and a press alike, with a
// result kept or not, start it at the default phenotype when offered, else at the first offered.
TEST_F(DecompositionHandlers, ThePhenotypeStartsAtTheDefaultOnEveryPressAndLoad) {
  // Two headers. The first offers Pathological_Status, the default, though it is not the first
  // column. The second has no Pathological_Status, and because Age(Numerical) is not offered, the
  // first offered column is Stage(Categorical).
  const struct {
    const char* header;
    const char* first;
  } cases[] = {{"Grade\tAge(Numerical)\tPathological_Status", "Pathological_Status"},
               {"Age(Numerical)\tStage(Categorical)\tGrade", "Stage(Categorical)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    std::string info = std::string("SampleID\t") + c.header + "\n";
    // All twelve samples, with the columns filled by position: "A"/"B" by parity, then 40 + s,
    // then s % 3. In the second case Age(Numerical) therefore holds text, and it must still not be
    // the value.
    for (int s = 1; s <= 12; ++s) info += fmt::format("S{:02}\t{}\t{}\t{}\n", s, s % 2 ? "A" : "B", 40 + s, s % 3);
    std::ofstream(project.root / "info.txt", std::ios::binary) << info;
    // Checks first without any decomposition result and then with a Protein run kept, each time
    // under a load, a new preprocessing source list and a press.
    for (bool kept : {false, true}) {
      if (kept) run("Protein");
      for (const std::vector<std::string>& changed :
           std::vector<std::vector<std::string>>{{}, {"preprocess-source-dropdown.options"}, {button}})
        EXPECT_EQ(dash.answer("decomposition-figure-phenotype-dropdown.options", {}, changed)
                      ["decomposition-figure-phenotype-dropdown"]["value"],
                  c.first);
    }
    // Clears the results so the next header starts again without a kept run.
    fs::remove_all(folder());
  }
}

// Summaries of earlier runs, which recorded the score figure's phenotype, still read whole.
TEST_F(DecompositionHandlers, SummariesRecordingThePhenotypeStillRead) {
  const Json summary = run("Protein");
  const Table written = summary_table();
  // An older summary layout with an extra Phenotype column; its MatrixStamp is copied from the run
  // just made.
  std::string old = "Source\tMethod\tBaseName\tPhenotype\tMatrixStamp\n";
  old += fmt::format("Protein\tPCA\tprotein_preprocess\tGrade\t{}\n", written.column("MatrixStamp").text(0));
  std::ofstream(folder() / "summary.txt", std::ios::binary) << old;

  EXPECT_EQ(dash.answer("decomposition-figure-source-dropdown.options", {{"decomposition-inter.data", summary}})
                ["decomposition-figure-source-dropdown"]["value"],
            "Protein");
  // Grade groups come in order of first appearance: S01..S06 are 2, S07..S11 are 1, and S12,
  // unlisted, is NA.
  EXPECT_EQ(trace_names(figure(1, summary, "Protein", "Grade")), (std::vector<std::string>{"2", "1", "NA"}));
  EXPECT_EQ(figure(2, summary, "Protein")["data"].size(), 3u);
  // No trigger is listed, so this call is a load. It answers the existing summary and clears the
  // card's message even though Other is now chosen.
  const Json loaded = dash.answer("decomposition-inter.data", {{"decomposition-data-source-dropdown.value", "Other"},
                                                               {"decomposition-method-dropdown.value", "PCA"}});
  EXPECT_EQ(loaded["decomposition-inter"]["data"], summary);
  EXPECT_EQ(loaded["loading-output-decomposition"]["children"], "");
  // The feature-sets store built from this summary must give the association card two feature-set
  // options for Protein.
  const Json sets = dash.answer("feature-sets-inter.data", {{"decomposition-inter.data", summary}})["feature-sets-inter"]["data"];
  EXPECT_EQ(dash.answer("assoc-feature-set-dropdown.options", {{"assoc-data-source-dropdown.value", "Protein"},
                                                               {"feature-sets-inter.data", sets}})
                ["assoc-feature-set-dropdown"]["options"]
                .size(),
            2u);
  // None of these reads rewrote the old summary.
  EXPECT_EQ(read_text(folder() / "summary.txt"), old);
}

// Samples are labelled by the text of their value ("2", "2.0"), "NA" when it is missing or the
// sample is not listed; the categorical tag is dropped from the legend's name.
TEST_F(DecompositionHandlers, ScoreFigureLabelsSamplesByThePhenotype) {
  const Json summary = run("Protein");
  struct Case {
    const char* phenotype;
    const char* legend;
    std::vector<std::string> groups;  // in order of first appearance, S01 first
  };
  // For Pathological_Status, S01 is Tumor, S03 is NA and S07 is the first Normal, hence that
  // order. For the other phenotypes, S12 is the only NA and comes last. Stage's legend drops
  // "(Categorical)".
  const Case cases[] = {
      {"Pathological_Status", "Pathological_Status", {"Tumor", "NA", "Normal"}},
      {"Grade", "Grade", {"2", "1", "NA"}},
      {"Score", "Score", {"2.0", "1.5", "NA"}},
      {"Stage(Categorical)", "Stage", {"I", "II", "NA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phenotype);
    const Json fig = figure(1, summary, "Protein", c.phenotype);
    EXPECT_EQ(trace_names(fig), c.groups);
    EXPECT_EQ(fig["layout"]["legend"]["title"]["text"], c.legend);
    EXPECT_EQ(fig["layout"]["height"], 500);
    // S12 is the last sample and has no row in info.txt, so it closes the NA trace.
    for (const Json& trace : fig["data"])
      if (trace["name"] == "NA") {
        EXPECT_EQ(trace["hovertext"].back(), "S12") << "a sample not listed";
      }
    // rfind from position 0 returns 0 only when the axis title begins with "PC1 (".
    EXPECT_EQ(fig["layout"]["xaxis"]["title"]["text"].get<std::string>().rfind("PC1 (", 0), 0u);
  }
}

TEST_F(DecompositionHandlers, VarianceFigureShowsEveryComponent) {
  const Json summary = run("Protein");
  const Table variance = *callbacks::read_expr_path((folder() / "protein_preprocess_PCA_variance.txt").string());
  const Json fig = figure(2, summary, "Protein");
  // Three traces; the first has one x value per row of the variance table.
  ASSERT_EQ(fig["data"].size(), 3u);
  EXPECT_EQ(fig["data"][0]["x"].size(), variance.n_rows());
  EXPECT_EQ(fig["data"][2]["y"].size(), 20u);
  // Figure 2 ignores the phenotype.
  EXPECT_EQ(figure(2, summary, "Protein", "NoSuchColumn"), fig);
}

// Nothing to draw gives the placeholder, never a failed callback.
TEST_F(DecompositionHandlers, MissingInputsGiveThePlaceholder) {
  const Json summary = run("Protein");
  const std::string gone = (project.out_dir / "gone.txt").string();
  struct Case {
    Json summary, source, phenotype;
  };
  // Ten ways to leave nothing to draw: a null, empty or missing summary path; a source the run did
  // not cover; a null source; a null phenotype; a phenotype that names no column ("NA", "Unknown",
  // ""); or a column never offered (Pairs).
  const Case cases[] = {{Json(), "Protein", "Grade"},     {Json(""), "Protein", "Grade"},
                        {Json(gone), "Protein", "Grade"}, {summary, "Other", "Grade"},
                        {summary, Json(), "Grade"},       {summary, "Protein", Json()},
                        {summary, "Protein", "NA"},       {summary, "Protein", "Unknown"},
                        {summary, "Protein", "Pairs"},    {summary, "Protein", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary.dump() + " " + c.source.dump() + " " + c.phenotype.dump());
    EXPECT_TRUE(is_placeholder(figure(1, c.summary, c.source, c.phenotype)));
    EXPECT_EQ(figure(1, c.summary, c.source, c.phenotype)["layout"]["height"], 500);
    // Figure 2 ignores the phenotype, so it is checked only in the five Grade cases, where the
    // summary or the source is what is missing.
    if (c.phenotype == "Grade") {
      EXPECT_TRUE(is_placeholder(figure(2, c.summary, c.source, c.phenotype)));
    }
  }
  // A null store gives no figure sources and a null value rather than a failed callback.
  const Json none = dash.answer("decomposition-figure-source-dropdown.options", {{"decomposition-inter.data", Json()}});
  EXPECT_EQ(none["decomposition-figure-source-dropdown"], Json::parse(R"({"options":[],"value":null})"));
}

// A store or a summary naming files outside the output folder opens nothing there.
TEST_F(DecompositionHandlers, StoresAndSummariesCannotReachOtherFiles) {
  run("Protein");
  // A store path outside the output folder makes the score figure fail with a message saying so.
  const std::string shown = dash.failure("decomposition-figure-1.figure",
                                         {{"decomposition-inter.data", "/etc/passwd"},
                                          {"decomposition-figure-source-dropdown.value", "Protein"}});
  EXPECT_NE(shown.find("outside the project"), std::string::npos) << shown;
  const fs::path forged = folder() / "forged.txt";
  // A summary inside the Decomposition folder whose BaseName climbs two levels, out of the output
  // folder; its row has no MatrixStamp column.
  std::ofstream(forged) << "Source\tMethod\tBaseName\nProtein\tPCA\t../../info\n";
  const std::string listed = dash.failure("decomposition-figure-2.figure",
                                          {{"decomposition-inter.data", forged.string()},
                                           {"decomposition-figure-source-dropdown.value", "Protein"}});
  EXPECT_NE(listed.find("outside the project"), std::string::npos) << listed;
}

TEST_F(DecompositionHandlers, WithoutSampleInformationNothingRuns) {
  // Without info.txt, a load answers null, a press fails naming the missing file, no Decomposition
  // folder appears, and the phenotype dropdown is empty.
  fs::remove(project.root / "info.txt");
  EXPECT_TRUE(run("Protein", "PCA", {}).is_null());
  EXPECT_EQ(dash.failure("decomposition-inter.data", {{"decomposition-data-source-dropdown.value", "Protein"},
                                                      {"decomposition-method-dropdown.value", "PCA"}},
                         {button}),
            "The principal-components run needs the sample-information table (Meta): " +
                (project.root / "info.txt").string() + " does not exist.");
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(dash.answer("decomposition-figure-phenotype-dropdown.options")["decomposition-figure-phenotype-dropdown"],
            Json::parse(R"({"options":[],"value":null})"));
}

}  // namespace
}  // namespace kalvora::servane::testing
