// Preprocessing, profiling and quality-control callbacks on the small project.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/project/result_folder.h"
#include "dashboard_fixture.h"
#include "layout/control_labels.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

std::string file_text(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A matrix of 12 samples S01.. by 20 features F01.., each value `value(sample, feature)` (from 1).
std::string matrix_text(const std::function<double(int, int)>& value) {
  std::string text = "SampleID";
  for (int f = 1; f <= 20; ++f) text += fmt::format("\tF{:02}", f);
  for (int s = 1; s <= 12; ++s) {
    text += fmt::format("\nS{:02}", s);
    for (int f = 1; f <= 20; ++f) text += fmt::format("\t{}", value(s, f));
  }
  return text + "\n";
}

class PreprocessHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    const Json sources = dash.answer("preprocess-source-dropdown.options")["preprocess-source-dropdown"];
    ASSERT_EQ(sources["value"], "Other");
    ASSERT_EQ(sources["options"].size(), 2u);
  }
  Json refresh(const Json& clicks, const std::string& trans, const std::string& norm, bool pressed) {
    return dash.answer("preprocess-figure.figure",
                       {{"preprocess-button.n_clicks", clicks},
                        {"preprocess-source-dropdown.value", "Protein"},
                        {"preprocess-transform-dropdown.value", trans},
                        {"preprocess-max-miss-ratio-input.value", "50"},  // number inputs send text until edited
                        {"preprocess-normalization-dropdown.value", norm},
                        {"preprocess-imputation-dropdown.value", "NA"}},
                       pressed ? std::vector<std::string>{"preprocess-button.n_clicks"}
                               : std::vector<std::string>{"preprocess-source-dropdown.value"})["preprocess-figure"]["figure"];
  }
  // The line under the button, as a page load leaves it.
  std::string loaded_line() {
    const Json answer = dash.answer("preprocess-source-dropdown.options");
    return said(answer["loading-output-preprocess-distribution"]["children"]);
  }
  // The line above the figure, as choosing `source` leaves it (the button pressed `clicks` times).
  std::string chosen_line(const std::string& source, int clicks) {
    const Json answer = dash.answer("preprocess-figure.figure", {{"preprocess-button.n_clicks", clicks},
                                                                 {"preprocess-source-dropdown.value", source}},
                                    {"preprocess-source-dropdown.value"});
    return said(answer["loading-output-preprocess-figure"]["children"]);
  }
  Json parameters(const std::string& source) {
    return dash.answer("preprocess-transform-dropdown.value", {{"preprocess-source-dropdown.value", source}});
  }
  SmallProject project{"prep"};
  Dashboard dash{project.paths};
};

// Only a press of the button applies and stores the controls, and pressing twice gives the
// same matrix; a change of source draws the stored settings and writes nothing.
TEST_F(PreprocessHandlers, TheButtonAppliesAndStoresTheControlsAndIsRepeatable) {
  const fs::path matrix = project.out_dir / "Preprocess" / "protein_preprocess.txt";
  const std::string before = file_text(matrix);
  const Json first = refresh(1, "Log2", "NA", true);
  EXPECT_EQ(parameters("Protein")["preprocess-transform-dropdown"]["value"], "Log2");
  const std::string after_first = file_text(matrix);
  EXPECT_NE(after_first, before);
  EXPECT_EQ(refresh(2, "Log2", "NA", true), first);
  EXPECT_EQ(file_text(matrix), after_first);

  // The controls changed but the source dropdown triggered: stored Log2 is drawn, nothing stored.
  EXPECT_EQ(refresh(2, "NA", "MedianNorm", false), first);
  EXPECT_EQ(parameters("Protein")["preprocess-normalization-dropdown"]["value"], "NA");
  EXPECT_EQ(file_text(matrix), after_first);
  // The initial call (click count 0, nothing changed) draws as well.
  EXPECT_FALSE(is_placeholder(dash.answer("preprocess-figure.figure", {{"preprocess-button.n_clicks", 0},
                                                                        {"preprocess-source-dropdown.value", "Other"}})
                                   ["preprocess-figure"]["figure"]));
}

// A source whose file is gone is still drawn, from its last matrix, and the card says so.
TEST_F(PreprocessHandlers, ASourceWhoseFileIsGoneIsDrawnWithANotice) {
  fs::remove(project.root / "protein.txt");
  const Json answer = dash.answer("preprocess-figure.figure", {{"preprocess-button.n_clicks", 0},
                                                              {"preprocess-source-dropdown.value", "Protein"}},
                                  {"preprocess-source-dropdown.value"});
  EXPECT_FALSE(is_placeholder(answer["preprocess-figure"]["figure"]));
  const std::string said = answer["loading-output-preprocess-figure"]["children"].dump();
  EXPECT_NE(said.find("does not exist; drawn from its last preprocessed matrix"), std::string::npos) << said;
}

// What the steps dropped is said above the figure of the matrix drawn, every time it is drawn:
// after a press, after another source and back, after a reload, after a page load that computed
// it again; never under the button, where the line of a page load's matrix would outlive it.
TEST_F(PreprocessHandlers, TheDrawnMatrixsLossesAreSaidWheneverItIsDrawn) {
  // F01-F03 not positive in half the samples, F04 in one: the filter at 20 % removes F01-F03.
  const fs::path source = project.root / "protein.txt";
  std::ofstream(source, std::ios::binary) << matrix_text([](int s, int f) {
    return (f <= 3 && s <= 6) ? -1.5 : (f == 4 && s == 1) ? 0 : 100 + f + s;
  });
  const std::string expected =
      "Source 'Protein': 19 values (zero or negative) have no logarithm and were taken as missing; the "
      "missing-value filter (" +
      layout::quoted_label("preprocess-max-miss-ratio-input") + ") then removed 3 of its 20 features (17 kept).";

  const auto press = [&](const std::string& trans, const Json& filter) {
    const Json answer = dash.answer("preprocess-figure.figure",
                                    {{"preprocess-button.n_clicks", 1},
                                     {"preprocess-source-dropdown.value", "Protein"},
                                     {"preprocess-transform-dropdown.value", trans},
                                     {"preprocess-max-miss-ratio-input.value", filter},
                                     {"preprocess-normalization-dropdown.value", "MedianNorm"},
                                     {"preprocess-imputation-dropdown.value", "FeatureMin"}},
                                    {"preprocess-button.n_clicks"});
    return said(answer["loading-output-preprocess-figure"]["children"]);
  };

  EXPECT_EQ(press("Log2", 20), expected);
  const fs::path matrix = project.out_dir / "Preprocess" / "protein_preprocess.txt";
  const std::string header = file_text(matrix).substr(0, file_text(matrix).find('\n'));
  EXPECT_EQ(std::count(header.begin(), header.end(), '\t'), 17);
  EXPECT_EQ(chosen_line("Other", 1), "");
  EXPECT_EQ(chosen_line("Protein", 1), expected);
  // A reload finds the matrix current and draws it from disk.
  EXPECT_EQ(loaded_line(), "");
  EXPECT_EQ(chosen_line("Protein", 0), expected);

  // The source touched: the page load computes it again with the stored settings, and a press
  // with other settings then replaces it. The load's line stays on the page until the next load:
  // it says nothing of the matrix the press replaced.
  fs::last_write_time(source, fs::last_write_time(source) + std::chrono::seconds(1));
  const std::string loaded = loaded_line();
  EXPECT_EQ(chosen_line("Protein", 0), expected);
  EXPECT_EQ(press("NA", "NA"), "");
  EXPECT_EQ(loaded, "");
  EXPECT_EQ(chosen_line("Protein", 1), "");
}

// One value without a logarithm, one feature filtered out: each said in the singular where the
// count is one.
TEST_F(PreprocessHandlers, ALossOfOneIsSaidInTheSingular) {
  std::ofstream(project.root / "other.txt", std::ios::binary)
      << matrix_text([](int s, int f) { return s == 1 && f == 1 ? 0 : 100 + f + s; });

  const Json answer = dash.answer("preprocess-figure.figure",
                                  {{"preprocess-button.n_clicks", 1},
                                   {"preprocess-source-dropdown.value", "Other"},
                                   {"preprocess-transform-dropdown.value", "Log2"},
                                   {"preprocess-max-miss-ratio-input.value", 5},
                                   {"preprocess-normalization-dropdown.value", "NA"},
                                   {"preprocess-imputation-dropdown.value", "NA"}},
                                  {"preprocess-button.n_clicks"});
  const std::string expected = "Source 'Other': 1 value (zero or negative) has no logarithm and was taken as missing; "
                               "the missing-value filter (" +
                               layout::quoted_label("preprocess-max-miss-ratio-input") +
                               ") then removed 1 of its 20 features (19 kept).";
  EXPECT_EQ(said(answer["loading-output-preprocess-figure"]["children"]), expected);
  // A reload: nothing under the button, and the first source, Other, drawn with the button's
  // count at 0, is told from its record.
  EXPECT_EQ(loaded_line(), "");
  EXPECT_EQ(chosen_line("Other", 0), expected);
}

// A first page load whose writes the disk refuses (a full disk), nothing kept yet: the line under
// the button says so, and that no source can be offered. A press, with no source to choose, makes
// the load's run again in both handlers it reaches, so both lines tell what it met: the same
// refusal while the disk is full; once there is room the load's handler offers the sources with
// nothing under the button, and the figure's leaves its line to the drawing of the source then
// chosen. Without a press the empty choice draws the placeholder and says nothing; with a source
// offered, a press is the figure's alone.
TEST(PreprocessFirstLoad, AFullDiskIsSaidUnderTheButtonAndByAPress) {
  SmallProject project{"prep-full"};
  Dashboard dash{project.paths};
  const std::string refused = "Cannot write " + (project.out_dir / "preprocess_settings.txt").string() + ": " +
                              std::strerror(ENOSPC) +
                              "; the results were not replaced. No source is offered until its preprocessed matrix "
                              "can be written.";
  const auto figure = [&](int clicks) {
    return std::pair(std::map<std::string, Json>{{"preprocess-button.n_clicks", clicks},
                                                 {"preprocess-source-dropdown.value", nullptr},
                                                 {"preprocess-transform-dropdown.value", "Log2"},
                                                 {"preprocess-max-miss-ratio-input.value", 50},
                                                 {"preprocess-normalization-dropdown.value", "NA"},
                                                 {"preprocess-imputation-dropdown.value", "NA"}},
                     std::vector<std::string>{clicks ? "preprocess-button.n_clicks" : "preprocess-source-dropdown.value"});
  };
  const auto press_figure = [&] {
    const auto [values, changed] = figure(1);
    return dash.call("preprocess-figure.figure", values, changed);
  };
  // The load's handler on a press, the page showing `source`.
  const auto press_load = [&](const Json& source) {
    return dash.call("preprocess-source-dropdown.options",
                     {{"preprocess-button.n_clicks", 1}, {"preprocess-source-dropdown.value", source}},
                     {"preprocess-button.n_clicks"});
  };
  {
    const callbacks::ScopedStepHook full_disk([](std::string_view step) {
      if (step.starts_with("write ")) throw std::system_error(ENOSPC, std::generic_category());
    });
    const Json loaded = dash.answer("preprocess-source-dropdown.options");
    EXPECT_EQ(loaded["preprocess-source-dropdown"]["options"], Json::array());
    EXPECT_TRUE(loaded["preprocess-source-dropdown"]["value"].is_null());
    EXPECT_EQ(said(loaded["loading-output-preprocess-distribution"]["children"]), refused);
    const auto [values, changed] = figure(0);
    const Json drawn = dash.answer("preprocess-figure.figure", values, changed);
    EXPECT_TRUE(is_placeholder(drawn["preprocess-figure"]["figure"]));
    EXPECT_EQ(drawn["loading-output-preprocess-figure"]["children"], "");
    const auto [pressed, pressed_changed] = figure(1);
    EXPECT_EQ(dash.failure("preprocess-figure.figure", pressed, pressed_changed), refused);
    const web::Response again = press_load(nullptr);
    ASSERT_EQ(again.status, 200) << again.body;
    const Json still = Json::parse(again.body)["response"];
    EXPECT_EQ(still["preprocess-source-dropdown"]["options"], Json::array());
    EXPECT_EQ(said(still["loading-output-preprocess-distribution"]["children"]), refused);
    EXPECT_FALSE(fs::exists(project.out_dir / "preprocess_settings.txt"));
  }
  EXPECT_EQ(press_figure().status, 204);
  const web::Response room = press_load(nullptr);
  ASSERT_EQ(room.status, 200) << room.body;
  const Json offered = Json::parse(room.body)["response"];
  EXPECT_EQ(offered["preprocess-source-dropdown"]["options"].size(), 2u);
  EXPECT_EQ(offered["preprocess-source-dropdown"]["value"], "Other");
  EXPECT_EQ(said(offered["loading-output-preprocess-distribution"]["children"]), "");
  // The page calls the figure's handler once the load's has answered, with the press and the
  // source it offered: that source is drawn with its stored settings, the controls the press
  // found (Log2, chosen while there was no source) neither applied nor stored.
  auto [values, changed] = figure(1);
  values["preprocess-source-dropdown.value"] = "Other";
  changed.push_back("preprocess-source-dropdown.value");
  const Json first = dash.answer("preprocess-figure.figure", values, changed);
  EXPECT_FALSE(is_placeholder(first["preprocess-figure"]["figure"]));
  EXPECT_EQ(file_text(project.out_dir / "preprocess_settings.txt").find("Log2"), std::string::npos);
  EXPECT_EQ(press_load("Other").status, 204);
  const Json reloaded = dash.answer("preprocess-source-dropdown.options");
  EXPECT_EQ(reloaded["preprocess-source-dropdown"]["options"].size(), 2u);
  EXPECT_EQ(said(reloaded["loading-output-preprocess-distribution"]["children"]), "");
}

TEST_F(PreprocessHandlers, ParametersFallBackWhenTheSettingsCannotBeRead) {
  const Json stored = parameters("Protein");
  EXPECT_EQ(stored["preprocess-max-miss-ratio-input"]["value"], 50);
  // A settings "file" that is a folder cannot be read: the controls get the defaults.
  fs::remove(project.out_dir / "preprocess_settings.txt");
  fs::create_directory(project.out_dir / "preprocess_settings.txt");
  const Json fallback = parameters("Protein");
  EXPECT_EQ(fallback, Json::parse(R"({"preprocess-transform-dropdown":{"value":"NA"},
      "preprocess-max-miss-ratio-input":{"value":50},"preprocess-normalization-dropdown":{"value":"NA"},
      "preprocess-imputation-dropdown":{"value":"NA"}})"));
}

TEST_F(PreprocessHandlers, ProfilingStoresAndFigures) {
  const Json phenotypes = dash.answer("profile-phenotype-dropdown.options")["profile-phenotype-dropdown"];
  EXPECT_EQ(phenotypes["options"].size(), 3u);
  const Json bars = dash.answer("profile-distr-fig.figure", {{"profile-phenotype-dropdown.value", "Group"}});
  EXPECT_EQ(bars["profile-distr-fig"]["figure"]["data"][0]["x"], Json::parse(R"(["Tumor","Normal"])"));
  EXPECT_TRUE(is_placeholder(
      dash.answer("profile-distr-fig.figure", {{"profile-phenotype-dropdown.value", ""}})["profile-distr-fig"]["figure"]));

  // Bare outputs: the answer holds the path itself.
  const Json numeric = dash.answer("numeric-info-inter.data")["numeric-info-inter"]["data"];
  ASSERT_TRUE(numeric.is_string());
  EXPECT_TRUE(fs::exists(numeric.get<std::string>()));
  const Json corr = dash.answer("profile-corr-inter.data")["profile-corr-inter"]["data"];
  ASSERT_TRUE(corr.is_string());
  const Json heatmap = dash.answer("profile-corr-fig.figure", {{"profile-corr-inter.data", corr}});
  EXPECT_EQ(heatmap["profile-corr-fig"]["figure"]["data"][0]["type"], "heatmap");
  for (const Json& nothing : {Json(), Json(""), Json((project.out_dir / "gone.txt").string())})
    EXPECT_TRUE(is_placeholder(
        dash.answer("profile-corr-fig.figure", {{"profile-corr-inter.data", nothing}})["profile-corr-fig"]["figure"]))
        << nothing;
  // The store comes from the page: a path outside the output folder is refused, its file unread.
  for (const std::string& outside : {std::string("/etc/passwd"), (project.out_dir / ".." / "info.txt").string()}) {
    const web::Response res = dash.call("profile-corr-fig.figure", {{"profile-corr-inter.data", outside}});
    EXPECT_EQ(res.status, 500);
    EXPECT_NE(res.body.find("outside the project"), std::string::npos) << res.body;
    EXPECT_EQ(res.body.find("root:"), std::string::npos) << res.body;
  }
}

// A page load whose phenotype tables the disk refuses (a full disk): neither store fails, the
// numeric one left empty and the correlation's line saying what waits and what writes them again.
// A press of "Refresh Preprocess" writes them again: the same words while the disk is still full;
// once there is room the stores the load left unset are filled and the line emptied. A press
// while both hold their tables, and a call that is no press, write nothing.
TEST(ProfilingFullDisk, TheLoadSaysItAboveTheCorrelationAndAPressWritesTheTablesAgain) {
  SmallProject project{"profile-full"};
  Dashboard dash{project.paths};
  const fs::path folder = project.out_dir / "PhenotypeProfiling";
  const std::string numeric_path = (folder / "info_numeric.txt").string();
  const std::string corr_path = (folder / "info_corr.txt").string();
  const std::string line = "loading-output-phenotype-correlation";
  const std::string refused = "Cannot write " + numeric_path + ": " + std::strerror(ENOSPC) +
                              "; the results were not replaced. The correlation is drawn, and the association offers "
                              "its phenotypes, once the phenotype tables are written: a press of \"Refresh "
                              "Preprocess\" writes them again.";
  const auto press = [&](const Json& numeric, const Json& corr, int clicks = 1) {
    return dash.call("numeric-info-inter.data@again",
                     {{"preprocess-button.n_clicks", clicks}, {"numeric-info-inter.data", numeric},
                      {"profile-corr-inter.data", corr}},
                     clicks ? std::vector<std::string>{"preprocess-button.n_clicks"} : std::vector<std::string>{});
  };
  {
    const callbacks::ScopedStepHook full_disk([](std::string_view step) {
      if (step.starts_with("write ")) throw std::system_error(ENOSPC, std::generic_category());
    });
    EXPECT_EQ(dash.answer("numeric-info-inter.data")["numeric-info-inter"]["data"], "");
    const web::Response corr = dash.call("profile-corr-inter.data");
    ASSERT_EQ(corr.status, 200) << corr.body;
    const Json said_corr = Json::parse(corr.body)["response"];
    EXPECT_FALSE(said_corr.contains("profile-corr-inter"));
    EXPECT_EQ(said(said_corr[line]["children"]), refused);
    EXPECT_EQ(dash.failure("numeric-info-inter.data@again", {{"preprocess-button.n_clicks", 1}},
                           {"preprocess-button.n_clicks"}),
              refused);
  }
  EXPECT_FALSE(fs::exists(numeric_path));
  EXPECT_EQ(press(nullptr, nullptr, 0).status, 204);
  const web::Response room = press(nullptr, "");
  ASSERT_EQ(room.status, 200) << room.body;
  const Json filled = Json::parse(room.body)["response"];
  EXPECT_EQ(filled["numeric-info-inter"]["data"], numeric_path);
  EXPECT_EQ(filled["profile-corr-inter"]["data"], corr_path);
  EXPECT_EQ(filled[line]["children"], "");
  EXPECT_EQ(dash.answer("profile-corr-fig.figure", {{"profile-corr-inter.data", corr_path}})["profile-corr-fig"]
                       ["figure"]["data"][0]["type"],
            "heatmap");
  // A store the load filled is left as it is, so nothing that follows it is called again.
  const web::Response corr_only = press(numeric_path, nullptr);
  ASSERT_EQ(corr_only.status, 200) << corr_only.body;
  const Json second = Json::parse(corr_only.body)["response"];
  EXPECT_FALSE(second.contains("numeric-info-inter"));
  EXPECT_EQ(second["profile-corr-inter"]["data"], corr_path);
  EXPECT_EQ(press(numeric_path, corr_path).status, 204);
}

TEST_F(PreprocessHandlers, QualityControlChain) {
  // Whatever the option list says, the sources come from the matrices on disk.
  const Json sources = dash.answer("qc-data-source-dropdown.options",
                                   {{"preprocess-source-dropdown.options", Json::array()}})["qc-data-source-dropdown"];
  EXPECT_EQ(sources["value"], "Other");
  const Json samples =
      dash.answer("qc-samples-dropdown.options", {{"qc-data-source-dropdown.value", "Protein"}})["qc-samples-dropdown"];
  EXPECT_EQ(samples["options"].size(), 12u);
  ASSERT_EQ(samples["value"].size(), 3u);
  const Json figures = dash.answer("qc-corr-fig.figure", {{"qc-data-source-dropdown.value", "Protein"},
                                                         {"qc-samples-dropdown.value", samples["value"]}});
  EXPECT_FALSE(is_placeholder(figures["qc-corr-fig"]["figure"]));
  EXPECT_FALSE(is_placeholder(figures["qc-cv-fig"]["figure"]));
  EXPECT_EQ(figures["loading-output-qc"]["children"], "");
}

// One sample has no coefficient of variation: its CV histogram keeps empty axes, and the
// section's line says why, whether one sample is chosen or one is left of a stale selection. No
// sample chosen (the dropdown cleared, or as the page starts it) leaves both figures empty, and
// the line asks for samples.
TEST_F(PreprocessHandlers, EmptyQcFiguresSayWhy) {
  const std::string one = "A coefficient of variation needs at least 2 samples, and 'S03' is the only one chosen: "
                          "choose another in \"Select QC or target samples\" for the CV histogram.";
  const std::string none = "No sample is chosen in \"Select QC or target samples\": choose the samples to compare "
                           "there, two at least for the CV histogram.";
  const struct {
    Json samples;
    std::string said;
  } cases[] = {{Json::array({"S03"}), one}, {Json::array({"S03", "Gone"}), one}, {Json::array({"S03", "S04"}), ""},
               {Json::array(), none},       {"", none},                         {Json(), none}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.samples.dump());
    const Json figures = dash.answer("qc-corr-fig.figure", {{"qc-data-source-dropdown.value", "Protein"},
                                                           {"qc-samples-dropdown.value", c.samples}});
    EXPECT_EQ(said(figures["loading-output-qc"]["children"]), c.said);
    if (c.samples.is_array() && !c.samples.empty()) {
      EXPECT_EQ(figures["qc-cv-fig"]["figure"]["data"][0]["type"], "histogram");
    }
  }
}

}  // namespace
}  // namespace kalvora::servane::testing
