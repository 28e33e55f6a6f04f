// The association card on the small project: its choices, the run and the figures drawn from
// the run's tables.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/project/result_tables.h"
#include "chartora/chartora.h"
#include "table/keyed_rows.h"
#include "table/table_cache.h"
#include "dashboard_fixture.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> values_of(const Json& options) {
  std::vector<std::string> out;
  for (const Json& option : options) out.push_back(option["value"]);
  return out;
}

// The small project with tagged phenotypes: "Status(Categorical)" Tumor for S01-S06, Normal for
// S07-S10 and none for S11-S12; "Score(Numerical)" rising with the sample; "Site" the same for all.
class AssocHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string info = "SampleID\tGroup\tStatus(Categorical)\tScore(Numerical)\tSite\n";
    for (int s = 1; s <= 12; ++s)
      info += fmt::format("S{:02}\t{}\t{}\t{}\tA\n", s, s <= 6 ? "Tumor" : "Normal", s <= 6 ? "Tumor" : s <= 10 ? "Normal" : "",
                          s * 3 % 7 + s);
    std::ofstream(project.root / "info.txt", std::ios::binary) << info;
    dash.answer("preprocess-source-dropdown.options");
    numeric = dash.answer("numeric-info-inter.data")["numeric-info-inter"]["data"];
  }

  std::map<std::string, Json> choices(const Json& phenotype, const Json& groups,
                                      const Json& feature_set = "All Features") const {
    return {{"numeric-info-inter.data", numeric},
            {"assoc-data-source-dropdown.value", "Protein"},
            {"assoc-phenotype-dropdown.value", phenotype},
            {"assoc-target-phenotype-dropdown.value", "Status(Categorical)"},
            {"assoc-target-groups-dropdown.value", groups},
            {"assoc-feature-set-dropdown.value", feature_set}};
  }
  Json run(std::map<std::string, Json> values, std::vector<std::string> changed = {"run-assoc-button.n_clicks"}) {
    return dash.answer("phenotype-feature-result-inter.data", values, changed);
  }
  Json correlation_figure(const Json& summary) {
    return dash.answer("assoc-corr-fig.figure", {{"phenotype-feature-result-inter.data", summary}});
  }
  Json roc(const Json& summary, const Json& feature) {
    return dash.answer("assoc-roc-fig.figure", {{"phenotype-feature-result-inter.data", summary},
                                                {"assoc-roc-figure-feature-dropdown.value", feature}})["assoc-roc-fig"]
        ["figure"];
  }
  Table summary_row() const { return callbacks::read_result_path((project.out_dir / "FeatureAssociation/summary.txt").string()); }

  SmallProject project{"assoc"};
  Dashboard dash{project.paths};
  Json numeric;
};

TEST_F(AssocHandlers, ChoicesFollowThePhenotypeTags) {
  const Json phenotypes = dash.answer("assoc-phenotype-dropdown.options", {{"numeric-info-inter.data", numeric}});
  EXPECT_EQ(values_of(phenotypes["assoc-phenotype-dropdown"]["options"]),
            (std::vector<std::string>{"Group", "Status(Categorical)", "Score(Numerical)", "Site"}));
  EXPECT_EQ(phenotypes["assoc-phenotype-dropdown"]["value"], "Group");
  EXPECT_EQ(dash.answer("assoc-phenotype-dropdown.options", {{"numeric-info-inter.data", ""}})["assoc-phenotype-dropdown"],
            Json::parse(R"({"options":[],"value":null})"));

  const struct {
    const char* phenotype;
    std::vector<std::string> groups;
    Json value;
  } cases[] = {{"Status(Categorical)", {"Normal", "Tumor", "nan"}, "Tumor"},
               {"Score(Numerical)", {"All Samples"}, "All Samples"},
               {"Group", {}, Json()},
               {"Unknown(Categorical)", {}, Json()}};
  for (const auto& c : cases) {
    const Json groups = dash.answer("assoc-target-groups-dropdown.options", {{"assoc-target-phenotype-dropdown.value", c.phenotype}});
    EXPECT_EQ(values_of(groups["assoc-target-groups-dropdown"]["options"]), c.groups) << c.phenotype;
    EXPECT_EQ(groups["assoc-target-groups-dropdown"]["value"], c.value) << c.phenotype;
  }

  const Json sets = dash.answer("assoc-feature-set-dropdown.options", {{"assoc-data-source-dropdown.value", "Protein"},
                                                                       {"feature-sets-inter.data", Json()}});
  EXPECT_EQ(sets["assoc-feature-set-dropdown"], Json::parse(R"({"options":[{"label":"All Features",
      "value":"All Features"}],"value":"All Features"})"));
}

// The road of one request: the run, its summary and tables, then both figures drawn from them.
TEST_F(AssocHandlers, RunThenFigures) {
  const Json answer = run(choices("Group", Json::array({"Tumor", "Normal"})));
  const Json summary = answer["phenotype-feature-result-inter"]["data"];
  ASSERT_EQ(summary, (project.out_dir / "FeatureAssociation/summary.txt").string());
  EXPECT_EQ(answer["loading-output-phenotype-feature-1"]["children"], "");
  const Table row = summary_row();
  ASSERT_EQ(row.n_rows(), 1u);
  EXPECT_EQ(row.columns, (std::vector<std::string>{"Source", "Phenotype", "SamplePhenotype", "SampleGroups", "FeatureSet",
                                                   "CorrelationPath", "LogisticPath", "MatrixStamp", "InfoStamp"}));
  EXPECT_EQ(row.column("SampleGroups").text(0), "Tumor;Normal");
  EXPECT_EQ(row.column("FeatureSet").text(0), "All Features");
  const Table correlation = callbacks::read_result_path(row.column("CorrelationPath").text(0));
  const Table logistic = callbacks::read_result_path(row.column("LogisticPath").text(0));
  EXPECT_EQ(correlation.n_rows(), 20u);  // ten samples with a status, every feature
  EXPECT_EQ(logistic.n_rows(), 20u);
  // The first five features are raised in the tumours (Group 1): a strong positive correlation.
  EXPECT_GT(correlation.column("Correlation").number(0), 0.8);

  const Json figure = correlation_figure(summary);
  const Json& scatter = figure["assoc-corr-fig"]["figure"]["data"][0];
  EXPECT_EQ(scatter["x"].size(), 20u);
  EXPECT_EQ(scatter["text"][0], "F01");
  EXPECT_EQ(figure["assoc-roc-figure-feature-dropdown"]["options"].size(), 20u);
  EXPECT_EQ(figure["assoc-roc-figure-feature-dropdown"]["value"], "F01");
  // Typing searches the tested features, and changes nothing else.
  const Json searched = dash.answer("assoc-corr-fig.figure",
                                    {{"phenotype-feature-result-inter.data", summary},
                                     {"assoc-roc-figure-feature-dropdown.search_value", "F2"},
                                     {"assoc-roc-figure-feature-dropdown.value", "F01"}},
                                    {"assoc-roc-figure-feature-dropdown.search_value"});
  EXPECT_EQ(searched, Json::parse(R"({"assoc-roc-figure-feature-dropdown": {"options": [
      {"label": "F01", "value": "F01"}, {"label": "F20", "value": "F20"}]}})"));

  const Json curve = roc(summary, "F01");
  ASSERT_EQ(curve["data"].size(), 2u);
  EXPECT_EQ(curve["data"][0]["x"][0], 0.0);
  EXPECT_EQ(curve["layout"]["title"]["text"].get<std::string>().rfind("AUC:", 0), 0u);
  EXPECT_EQ(curve["layout"]["height"], 420);
  EXPECT_TRUE(is_placeholder(roc(summary, "NoSuchFeature")));
}

// A curve reads its row of the logistic table alone (the table is indexed once, never parsed)
// and is the curve the table read whole gives, for every feature.
TEST_F(AssocHandlers, RocCurvesReadTheirRowAlone) {
  const Json summary = run(choices("Group", Json::array({"Tumor", "Normal"})))["phenotype-feature-result-inter"]["data"];
  const Table logistic = callbacks::read_result_path(summary_row().column("LogisticPath").text(0));
  ASSERT_EQ(logistic.n_rows(), 20u);
  const auto numbers = [](const std::string& text) {
    std::vector<double> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) out.push_back(std::stod(item));
    return out;
  };
  const std::uint64_t reads = TableCache::global().reads(), scans = KeyedRows::global().scans();
  for (std::size_t r = 0; r < logistic.n_rows(); ++r) {
    const Json expected = chartora::roc_plot(numbers(logistic.column("FPR").text(r)), numbers(logistic.column("TPR").text(r)),
                                             logistic.column("AUC").number(r), 420);
    EXPECT_EQ(roc(summary, logistic.column("Feature").text(r)), expected) << logistic.column("Feature").text(r);
  }
  EXPECT_LE(TableCache::global().reads(), reads + 1);  // the summary, unless the run's answer read it already
  EXPECT_EQ(KeyedRows::global().scans(), scans + 1);
}

TEST_F(AssocHandlers, ChosenSamplesAndFeatures) {
  // A numerical phenotype: no logistic table, the ROC stays the placeholder and its line says why.
  const Json summary = run(choices("Score(Numerical)", "All Samples"))["phenotype-feature-result-inter"]["data"];
  Table row = summary_row();
  EXPECT_EQ(row.column("SampleGroups").text(0), "All Samples");
  EXPECT_TRUE(row.column("LogisticPath").missing(0));
  EXPECT_EQ(callbacks::read_result_path(row.column("CorrelationPath").text(0)).n_rows(), 20u);
  EXPECT_FALSE(is_placeholder(correlation_figure(summary)["assoc-corr-fig"]["figure"]));
  const auto roc_line = [&](const Json& result) {
    return said(dash.answer("assoc-roc-fig.figure", {{"phenotype-feature-result-inter.data", result},
                                                     {"assoc-roc-figure-feature-dropdown.value", "F01"}})
                    ["loading-output-phenotype-feature-roc"]["children"]);
  };
  EXPECT_TRUE(is_placeholder(roc(summary, "F01")));
  EXPECT_EQ(roc_line(summary),
            "No ROC curve: 'Score(Numerical)' is a numerical phenotype, and a ROC curve tells classes apart, so only "
            "its correlation was computed. Choose a phenotype that is not numerical in \"Select phenotype\" for ROC "
            "curves.");
  const Json classes = run(choices("Group", Json::array({"Tumor", "Normal"})))["phenotype-feature-result-inter"]["data"];
  EXPECT_EQ(roc_line(classes), "");

  // Four samples: too few pairs for any feature. The summary names no table, the card says why.
  const Json few = run(choices("Score(Numerical)", "Normal"));
  EXPECT_NE(few["loading-output-phenotype-feature-1"]["children"].dump().find("No feature has 5"), std::string::npos);
  row = summary_row();
  EXPECT_TRUE(row.column("CorrelationPath").missing(0));
  const Json figure = correlation_figure(few["phenotype-feature-result-inter"]["data"]);
  EXPECT_TRUE(is_placeholder(figure["assoc-corr-fig"]["figure"]));
  EXPECT_EQ(figure["assoc-roc-figure-feature-dropdown"], Json::parse(R"({"options":[],"value":""})"));

  // A feature set of the differential run: only its features are tested.
  const Json diff = dash.answer("diff-inter.data", {{"diff-data-source-dropdown.value", "Protein"},
                                                    {"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"},
                                                    {"phenotype-dropdown.value", "Group"},
                                                    {"target-groups-dropdown.value", "Tumor"},
                                                    {"refer-groups-dropdown.value", "Normal"},
                                                    {"diff-fdr-input.value", 0.05},
                                                    {"diff-log2fc-input.value", 1.2}},
                                    {"run-diff-button.n_clicks"})["diff-inter"]["data"];
  const Json sets = dash.answer("feature-sets-inter.data", {{"diff-inter.data", diff}})["feature-sets-inter"]["data"];
  const Json offered = dash.answer("assoc-feature-set-dropdown.options", {{"assoc-data-source-dropdown.value", "Protein"},
                                                                          {"feature-sets-inter.data", sets}});
  EXPECT_EQ(values_of(offered["assoc-feature-set-dropdown"]["options"]),
            (std::vector<std::string>{"All Features", "Differential@S-U", "Differential@U", "Differential@S-D",
                                      "Differential@D"}));
  auto values = choices("Group", Json::array({"Tumor", "Normal"}), "Differential@S-U");
  values["feature-sets-inter.data"] = sets;
  run(values);
  const Table only = callbacks::read_result_path(summary_row().column("CorrelationPath").text(0));
  EXPECT_EQ(only.column("Feature").texts,
            (std::vector<std::optional<std::string>>{"F01", "F02", "F03", "F04", "F05"}));
}

// A run that drew no ROC curve says why on the card. A phenotype of more than two classes among
// the chosen samples is told which two a curve tells apart: those the numeric table reads as 0
// and 1 (or -1 and 1), named as "Type(s)" offers them, chosen or not; other causes keep the line
// of what a curve needs. Choosing the two named classes then gives curves.
TEST_F(AssocHandlers, ARunWithoutRocCurvesSaysWhy) {
  // Twelve pairs put S01, S10 and S11 in the test quarter: III and IV (or -1, 0 and 1) fall there.
  const char* stage[] = {"II", "I", "I", "II", "II", "II", "II", "II", "II", "III", "IV", "II"};
  const int level[] = {-1, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, -1};
  std::string info = "SampleID\tStage(Categorical)\tSite(Categorical)\tGrade\tLevel\tDose\n";
  for (int s = 1; s <= 12; ++s)
    info += fmt::format("S{:02}\t{}\t{}\t{}\t{}\t{}\n", s, stage[s - 1], s <= 6 ? "A" : "B", s % 3 == 0 ? 10 : s % 3,
                        level[s - 1], 0.5 + s % 3);
  std::ofstream(project.root / "info.txt", std::ios::binary) << info;
  numeric = dash.answer("numeric-info-inter.data")["numeric-info-inter"]["data"];
  const auto line_of = [&](const char* phenotype, const char* sample_phenotype, const Json& groups) {
    auto values = choices(phenotype, groups);
    values["assoc-target-phenotype-dropdown.value"] = sample_phenotype;
    return said(run(values)["loading-output-phenotype-feature-1"]["children"]);
  };
  const std::string needs = "No feature gave a ROC curve: a curve needs 10 samples with both values, whole-number "
                            "classes, and a test quarter holding exactly the classes 0 and 1 (or -1 and 1).";
  const Json both_sites = Json::array({"A", "B"});
  const struct {
    const char* name;
    const char* phenotype;
    const char* sample_phenotype;
    Json groups;
    std::string said;
  } cases[] = {
      {"four classes", "Stage(Categorical)", "Stage(Categorical)", Json::array({"I", "II", "III", "IV"}),
       "No feature gave a ROC curve: the phenotype 'Stage(Categorical)' has 4 classes among the 12 chosen samples, and a "
       "ROC curve tells two apart, for this phenotype only 'I' and 'II'; choose samples of those two classes in "
       "\"Type(s)\", or another phenotype in \"Select phenotype\"."},
      {"three classes, the first not chosen", "Stage(Categorical)", "Stage(Categorical)",
       Json::array({"II", "III", "IV"}),
       "No feature gave a ROC curve: the phenotype 'Stage(Categorical)' has 3 classes among the 10 chosen samples, and a "
       "ROC curve tells two apart, for this phenotype only 'I' and 'II'; choose samples of those two classes in "
       "\"Type(s)\", or another phenotype in \"Select phenotype\"."},
      {"numbers 1, 2 and 10", "Grade", "Site(Categorical)", both_sites,
       "No feature gave a ROC curve: the phenotype 'Grade' has 3 classes among the 12 chosen samples, and a ROC curve "
       "tells two apart, only the classes 0 and 1 (or -1 and 1), which this phenotype does not have; choose another "
       "phenotype in \"Select phenotype\"."},
      {"numbers -1, 0 and 1", "Level", "Site(Categorical)", both_sites,
       "No feature gave a ROC curve: the phenotype 'Level' has 3 classes among the 12 chosen samples, and a ROC curve "
       "tells two apart, for this phenotype only '0' and '1', or '-1' and '1'; choose samples of one of those pairs "
       "in \"Type(s)\", or another phenotype in \"Select phenotype\"."},
      {"three classes in six samples", "Stage(Categorical)", "Site(Categorical)", Json::array({"B"}), needs},
      {"classes that are no whole numbers", "Dose", "Site(Categorical)", both_sites, needs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_of(c.phenotype, c.sample_phenotype, c.groups), c.said);
    EXPECT_TRUE(summary_row().column("LogisticPath").missing(0));
  }
  EXPECT_EQ(line_of("Stage(Categorical)", "Stage(Categorical)", Json::array({"I", "II"})), "");
  EXPECT_EQ(callbacks::read_result_path(summary_row().column("LogisticPath").text(0)).n_rows(), 20u);
}

// Groups of a numeric sample phenotype travel as text ("8") and match its numbers; a feature set
// naming features the matrix no longer has is said, naming one of them.
TEST_F(AssocHandlers, NumericGroupsMatchAsTextAndStaleSetsAreSaid) {
  auto values = choices("Group", Json::array({"8", "9", "10", "11"}));
  values["assoc-target-phenotype-dropdown.value"] = "Score(Numerical)";
  const Json few = run(values);  // S02, S04, S06 and S08
  EXPECT_NE(few["loading-output-phenotype-feature-1"]["children"].dump().find("of the 4 chosen samples"),
            std::string::npos) << few.dump();
  EXPECT_EQ(summary_row().column("SampleGroups").text(0), "8;9;10;11");

  const fs::path sets = project.out_dir / "FeatureAssociation/feature_sets.txt";
  std::ofstream(sets, std::ios::binary) << "Module\tSource\tLabel\tFeatures\nDifferential\tProtein\tU\tF01;F99;F98\n";
  values = choices("Group", "Tumor", "Differential@U");
  values["feature-sets-inter.data"] = sets.string();
  const std::string shown = dash.failure("phenotype-feature-result-inter.data", values, {"run-assoc-button.n_clicks"});
  EXPECT_NE(shown.find("names features the preprocessed matrix lacks"), std::string::npos) << shown;
  EXPECT_NE(shown.find("F99"), std::string::npos) << shown;
}

// Only the run button replaces the results; without one the first run waits for every choice,
// and a run without a source, phenotype or sample-information file leaves the store empty.
TEST_F(AssocHandlers, OnlyTheRunButtonReplacesTheResults) {
  EXPECT_EQ(run(choices("Group", Json()), {})["phenotype-feature-result-inter"]["data"], "");
  EXPECT_FALSE(fs::exists(project.out_dir / "FeatureAssociation/summary.txt"));
  const Json summary = run(choices("Group", Json::array({"Tumor", "Normal"})), {})["phenotype-feature-result-inter"]["data"];
  ASSERT_TRUE(fs::exists(summary.get<std::string>()));
  const std::string text = read_text(summary.get<std::string>());
  for (const char* trigger : {"feature-sets-inter.data", "numeric-info-inter.data", "assoc-feature-set-dropdown.options"})
    EXPECT_EQ(run(choices("Score(Numerical)", "All Samples"), {trigger})["phenotype-feature-result-inter"]["data"], summary);
  EXPECT_EQ(read_text(summary.get<std::string>()), text);

  // A press with a choice cleared names it and leaves the store as it was.
  for (const auto& [key, value, said] : std::vector<std::tuple<std::string, Json, std::string>>{
           {"assoc-data-source-dropdown.value", Json(), "Choose a data source (\"Select data source\")."},
           {"assoc-phenotype-dropdown.value", "", "Choose a phenotype (\"Select phenotype\")."}}) {
    auto values = choices("Score(Numerical)", "All Samples");
    values[key] = value;
    const std::string shown = dash.failure("phenotype-feature-result-inter.data", values, {"run-assoc-button.n_clicks"});
    EXPECT_NE(shown.find(said), std::string::npos) << shown;
  }
  for (const auto& [key, value] : std::vector<std::pair<std::string, Json>>{
           {"assoc-phenotype-dropdown.value", "NotAPhenotype"}, {"numeric-info-inter.data", Json()}}) {
    auto values = choices("Score(Numerical)", "All Samples");
    values[key] = value;
    EXPECT_EQ(run(values), Json::parse(R"({"phenotype-feature-result-inter":{"data":""},
        "loading-output-phenotype-feature-1":{"children":""}})")) << key;
  }
  EXPECT_EQ(read_text(summary.get<std::string>()), text);
  fs::remove(project.root / "info.txt");
  EXPECT_EQ(run(choices("Group", "Tumor"), {})["phenotype-feature-result-inter"]["data"], "");
  EXPECT_NE(dash.failure("phenotype-feature-result-inter.data", choices("Group", "Tumor"), {"run-assoc-button.n_clicks"})
                .find("The association run needs the sample-information table (Meta)"),
            std::string::npos);
  EXPECT_EQ(read_text(summary.get<std::string>()), text);
}

// The class "nan" (the samples without a value) is kept as the run wrote it, and a reload shows
// it chosen again, alone or with another class.
TEST_F(AssocHandlers, TheClassOfMissingValuesIsShownAgainAfterAReload) {
  for (const Json& classes : {Json::array({"nan"}), Json::array({"Normal", "nan"})}) {
    SCOPED_TRACE(classes.dump());
    run(choices("Score(Numerical)", classes));
    const Json groups = dash.answer("assoc-target-groups-dropdown.options",
                                    {{"assoc-target-phenotype-dropdown.value", "Status(Categorical)"}});
    EXPECT_EQ(groups["assoc-target-groups-dropdown"]["value"], classes);
  }
}

// A press whose choices cannot give an association is refused and replaces nothing; a page load
// with such choices says so in the card's line and writes nothing.
TEST_F(AssocHandlers, RunsThatCannotMeanAnythingAreRefused) {
  const Json summary = run(choices("Group", Json::array({"Tumor", "Normal"})))["phenotype-feature-result-inter"]["data"];
  const std::string text = read_text(summary.get<std::string>());
  const struct {
    const char* name;
    Json phenotype, groups, feature_set;
    const char* said;
  } cases[] = {
      {"no class chosen", "Group", Json::array(), "All Features",
       "Choose at least one class of samples (\"Type(s)\")."},
      {"a single class", "Group", "Tumor", "All Features",
       "The phenotype 'Group' (\"Select phenotype\") takes a single value among the 6 chosen samples: nothing to "
       "associate; choose samples of more than one class in \"Type(s)\", or in \"Select phenotype\" a phenotype that "
       "varies among them."},
      {"a phenotype the same in every class", "Site", Json::array({"Tumor", "Normal"}), "All Features",
       "The phenotype 'Site' (\"Select phenotype\") takes a single value among the 10 chosen samples: nothing to "
       "associate; choose in \"Select phenotype\" a phenotype that varies among them."},
      {"no value among the samples", "Status(Categorical)", "nan", "All Features",
       "The phenotype 'Status(Categorical)' (\"Select phenotype\") has no value among the 2 chosen samples"},
      {"no sample in the groups", "Group", "Nobody", "All Features",
       "No sample of the matrix belongs to the chosen groups (\"Type(s)\"): nothing to associate."},
      {"no feature", "Group", Json::array({"Tumor", "Normal"}), "Differential@Nothing",
       "The chosen feature set (\"Select feature set\") holds no feature: nothing to associate."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto values = choices(c.phenotype, c.groups, c.feature_set);
    const std::string shown = dash.failure("phenotype-feature-result-inter.data", values, {"run-assoc-button.n_clicks"});
    EXPECT_EQ(shown.rfind(c.said, 0), 0u) << shown;
    EXPECT_EQ(read_text(summary.get<std::string>()), text);
  }
  // With no kept result, a page load whose choices take a single class waits for the user's.
  fs::remove(summary.get<std::string>());
  const Json load = run(choices("Group", "Tumor"), {});
  EXPECT_EQ(load["phenotype-feature-result-inter"]["data"], "");
  EXPECT_EQ(said(load["loading-output-phenotype-feature-1"]["children"]), cases[1].said);
  EXPECT_FALSE(fs::exists(summary.get<std::string>()));
}

// A sample phenotype that offers no class of samples: a press says what would offer some.
TEST_F(AssocHandlers, WithoutClassesToChooseThePressSaysWhichPhenotypeOffersThem) {
  const struct {
    Json sample_phenotype;
    const char* said;
  } cases[] = {
      {"Group", "\"Type(s)\" offers no class of samples for the phenotype 'Group' in \"Phenotype\": choose there a "
                "phenotype read as categorical (its name tagged \"(Categorical)\")."},
      {"Unknown(Categorical)", "\"Type(s)\" offers no class of samples for the phenotype 'Unknown(Categorical)' in "
                               "\"Phenotype\": choose there a phenotype read as categorical"},
      {Json(), "\"Type(s)\" offers no class of samples for no phenotype in \"Phenotype\": choose there a phenotype "
               "read as categorical"},
      {"Status(Categorical)", "Choose at least one class of samples (\"Type(s)\")."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample_phenotype.dump());
    // The groups the page offers for it, chosen or not: none chosen either way.
    const Json offered = dash.answer("assoc-target-groups-dropdown.options",
                                     {{"assoc-target-phenotype-dropdown.value", c.sample_phenotype}});
    EXPECT_EQ(offered["assoc-target-groups-dropdown"]["options"].empty(), c.sample_phenotype != "Status(Categorical)");
    auto values = choices("Group", Json::array());
    values["assoc-target-phenotype-dropdown.value"] = c.sample_phenotype;
    const std::string shown = dash.failure("phenotype-feature-result-inter.data", values, {"run-assoc-button.n_clicks"});
    EXPECT_EQ(shown.rfind(c.said, 0), 0u) << shown;
  }
  EXPECT_FALSE(fs::exists(project.out_dir / "FeatureAssociation/summary.txt"));
}

// The first load calls the run once its inputs are filled, with every state but the classes of
// samples filled too, or not yet (the page waits only for the callbacks feeding its inputs). A
// run the card's own choices cannot start says why, in the words of a press; one they can start
// says nothing, whatever the page has not filled yet.
TEST_F(AssocHandlers, TheFirstLoadSaysWhichChoiceTheRunLacks) {
  const auto first_load = [&](const Json& sample_phenotype) {
    return std::map<std::string, Json>{
        {"run-assoc-button.n_clicks", 0},
        {"numeric-info-inter.data", numeric},
        {"assoc-feature-set-dropdown.options", Json::parse(R"([{"label":"All Features","value":"All Features"}])")},
        {"assoc-data-source-dropdown.value", "Protein"},
        {"assoc-phenotype-dropdown.value", "Score(Numerical)"},
        {"assoc-target-phenotype-dropdown.value", sample_phenotype},
        {"assoc-feature-set-dropdown.value", "All Features"}};
  };
  const std::vector<std::string> triggers{"numeric-info-inter.data", "feature-sets-inter.data",
                                          "assoc-feature-set-dropdown.options"};
  const std::string no_class = "\"Type(s)\" offers no class of samples for the phenotype 'Group' in \"Phenotype\": choose "
                               "there a phenotype read as categorical (its name tagged \"(Categorical)\").";
  const struct {
    const char* name;
    Json sample_phenotype;
    std::string said;
  } cases[] = {
      {"a sample phenotype of no class", "Group", no_class},
      {"the sample phenotype not filled yet, the first of no class", Json(), no_class},
      {"a categorical sample phenotype, its classes not filled yet", "Status(Categorical)", ""},  // last: it runs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json answer = run(first_load(c.sample_phenotype), triggers);
    EXPECT_EQ(said(answer["loading-output-phenotype-feature-1"]["children"]), c.said);
    EXPECT_EQ(answer["phenotype-feature-result-inter"]["data"] == "", !c.said.empty());
  }
  EXPECT_EQ(summary_row().column("SampleGroups").text(0), "Tumor");

  // A project of no phenotype offers none to choose: a press would ask for one.
  std::string bare = "SampleID\n";
  for (int s = 1; s <= 12; ++s) bare += fmt::format("S{:02}\n", s);
  std::ofstream(project.root / "info.txt", std::ios::binary) << bare;
  fs::remove(project.out_dir / "FeatureAssociation/summary.txt");
  numeric = dash.answer("numeric-info-inter.data")["numeric-info-inter"]["data"];
  auto values = first_load(Json());
  values.erase("assoc-phenotype-dropdown.value");
  EXPECT_EQ(said(run(values, triggers)["loading-output-phenotype-feature-1"]["children"]),
            "Choose a phenotype (\"Select phenotype\").");
}

// Once the user changes a choice of the card, its line says, without a press, what a press with
// the new choices would be refused for, or nothing; with a kept result whose inputs changed it
// also keeps saying so. The store is left as it is and nothing runs.
TEST_F(AssocHandlers, TheLineFollowsTheChoices) {
  const std::string groups = "assoc-target-groups-dropdown.value", sample_phenotype = "assoc-target-phenotype-dropdown.value";
  const struct {
    const char* name;
    std::vector<std::string> changed;
    std::map<std::string, Json> chosen;  // over choices("Group", ["Tumor", "Normal"])
    std::string said;
  } cases[] = {
      {"a sample phenotype of classes, none chosen yet", {sample_phenotype, groups},
       {{sample_phenotype, "Status(Categorical)"}, {groups, Json::array()}},
       "Choose at least one class of samples (\"Type(s)\")."},
      {"a single class", {groups}, {{groups, Json::array({"Tumor"})}},
       "The phenotype 'Group' (\"Select phenotype\") takes a single value among the 6 chosen samples: nothing to "
       "associate; choose samples of more than one class in \"Type(s)\", or in \"Select phenotype\" a phenotype that "
       "varies among them."},
      {"a phenotype the same in every class", {"assoc-phenotype-dropdown.value"}, {{"assoc-phenotype-dropdown.value", "Site"}},
       "The phenotype 'Site' (\"Select phenotype\") takes a single value among the 10 chosen samples: nothing to "
       "associate; choose in \"Select phenotype\" a phenotype that varies among them."},
      {"a set of no feature", {"assoc-feature-set-dropdown.value"}, {{"assoc-feature-set-dropdown.value", "Differential@Nothing"}},
       "The chosen feature set (\"Select feature set\") holds no feature: nothing to associate."},
      {"a phenotype to associate", {"assoc-phenotype-dropdown.value"}, {{"assoc-phenotype-dropdown.value", "Score(Numerical)"}},
       ""},
  };
  const std::string line = "loading-output-phenotype-feature-1.children@choices";
  const auto follow = [&](const auto& c, const std::string& kept_line) {
    SCOPED_TRACE(c.name);
    auto values = choices("Group", Json::array({"Tumor", "Normal"}));
    for (const auto& [key, value] : c.chosen) values[key] = value;
    // The kept result's notice first, as a reload shows it.
    const std::string lines = c.said.empty() || kept_line.empty() ? c.said + kept_line : kept_line + "\n" + c.said;
    if (lines.empty()) {
      EXPECT_EQ(dash.call(line, values, c.changed).status, 204);
      return;
    }
    const Json answer = dash.answer(line, values, c.changed);
    EXPECT_EQ(said(answer["loading-output-phenotype-feature-1"]["children"]), lines);
    // The page shows it now: the same choices again leave the line as it is.
    values["loading-output-phenotype-feature-1.children"] = answer["loading-output-phenotype-feature-1"]["children"];
    EXPECT_EQ(dash.call(line, values, c.changed).status, 204);
  };

  // The first load's line names a sample phenotype that offers no class.
  auto load = choices("Score(Numerical)", Json::array());
  load[sample_phenotype] = "Group";
  EXPECT_NE(said(run(load, {"numeric-info-inter.data"})["loading-output-phenotype-feature-1"]["children"]).find("'Group'"),
            std::string::npos);
  for (const auto& c : cases) follow(c, "");
  EXPECT_FALSE(fs::exists(project.out_dir / "FeatureAssociation/summary.txt"));

  // A kept result, then the sample information written again.
  const Json summary = run(choices("Score(Numerical)", Json::array({"Tumor", "Normal"})))["phenotype-feature-result-inter"]["data"];
  const std::string text = read_text(summary.get<std::string>());
  const std::string info = read_text(project.root / "info.txt");
  fs::remove(project.root / "info.txt");
  std::ofstream(project.root / "info.txt", std::ios::binary) << info;
  for (const auto& c : cases)
    follow(c, "These results were computed before the sample-information file changed: press \"Refresh Assoc\" to "
              "compute them again.");
  EXPECT_EQ(read_text(summary.get<std::string>()), text);

  // Without a numeric phenotype table nothing could run: the line stays as the load left it.
  auto values = choices("Group", Json::array({"Tumor"}));
  values["numeric-info-inter.data"] = "";
  EXPECT_EQ(dash.call(line, values, {groups}).status, 204);
}

TEST_F(AssocHandlers, StoredPathsOutsideTheOutputRootAreRefused) {
  const std::string outside = (project.root / "info.txt").string();
  for (const char* output : {"assoc-corr-fig.figure", "assoc-roc-fig.figure"}) {
    const std::string shown = dash.failure(output, {{"phenotype-feature-result-inter.data", outside},
                                                    {"assoc-roc-figure-feature-dropdown.value", "F01"}});
    EXPECT_NE(shown.find("outside the project"), std::string::npos) << output << ": " << shown;
  }
  auto values = choices("Group", "Tumor");
  values["numeric-info-inter.data"] = outside;
  EXPECT_NE(dash.failure("phenotype-feature-result-inter.data", values, {"run-assoc-button.n_clicks"}).find("outside"),
            std::string::npos);
}

}  // namespace
}  // namespace kalvora::servane::testing
