// A section's kept result after the page is reloaded: the controls show the choices it was
// computed with, and when one of its inputs has changed since, the result stays and the
// section's message line says what changed and which button computes it again.
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/project/folder_lock.h"
#include "callbacks/project/option_list.h"
#include "callbacks/project/result_folder.h"
#include "callbacks/project/result_tables.h"
#include "callbacks/project/shared_run.h"
#include "dashboard_fixture.h"
#include "errors/errors.h"
#include "layout/initial_values.h"
#include "servane/notice.h"
#include "support/earlier_record.h"
#include "table/table_file.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::vector<std::string> no_trigger = {};

// The small project with tagged phenotypes ("Status(Categorical)": Tumor for S01-S06, Normal for
// S07-S10, none for S11-S12; "Score(Numerical)") and one run of each section, each with choices
// other than those a fresh page starts with.
class KeptResults : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string info = "SampleID\tGroup\tStatus(Categorical)\tScore(Numerical)\n";
    for (int s = 1; s <= 12; ++s)
      info += fmt::format("S{:02}\t{}\t{}\t{}\n", s, s <= 6 ? "Tumor" : "Normal",
                          s <= 6 ? "Tumor" : s <= 10 ? "Normal" : "", s * 3 % 7 + s);
    std::ofstream(project.root / "info.txt", std::ios::binary) << info;
    dash.answer("preprocess-source-dropdown.options");
    numeric = dash.answer("numeric-info-inter.data")["numeric-info-inter"]["data"];

    std::tie(diff, decomposition, clustering) = run_sections("Protein", 4);
    sets = dash.answer("feature-sets-inter.data", {{"diff-inter.data", diff}})["feature-sets-inter"]["data"];
    association = dash.answer("phenotype-feature-result-inter.data", assoc_choices(),
                              {"run-assoc-button.n_clicks"})["phenotype-feature-result-inter"]["data"];
    for (const Json* summary : {&diff, &decomposition, &clustering, &association}) ASSERT_TRUE(summary->is_string());
  }

  // Runs the differential, decomposition and clustering sections on `source` alone, the
  // clustering into `clusters`; answers their summaries.
  std::tuple<Json, Json, Json> run_sections(const std::string& source, int clusters) const {
    const Json diff_summary = dash.answer("diff-inter.data",
                                          {{"diff-data-source-dropdown.value", Json::array({source})},
                                           {"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"},
                                           {"phenotype-dropdown.value", "Status(Categorical)"},
                                           {"target-groups-dropdown.value", "Normal"},
                                           {"refer-groups-dropdown.value", "Tumor"},
                                           {"diff-fdr-input.value", 0.05},
                                           {"diff-log2fc-input.value", 1.2}},
                                          {"run-diff-button.n_clicks"})["diff-inter"]["data"];
    const Json decomposition_summary =
        dash.answer("decomposition-inter.data",
                    {{"decomposition-data-source-dropdown.value", source}, {"decomposition-method-dropdown.value", "PCA"}},
                    {"run-decomposition-button.n_clicks"})["decomposition-inter"]["data"];
    const Json clustering_summary =
        dash.answer("feature-clustering-inter.data", {{"clustering-source-dropdown.value", source},
                                                      {"clustering-phenotype-dropdown.value", "Status(Categorical)"},
                                                      {"clustering-number-input.value", clusters}},
                    {"run-feature-clustering-button.n_clicks"})["feature-clustering-inter"]["data"];
    return {diff_summary, decomposition_summary, clustering_summary};
  }

  std::map<std::string, Json> assoc_choices() const {
    return {{"numeric-info-inter.data", numeric},
            {"feature-sets-inter.data", sets},
            {"assoc-data-source-dropdown.value", "Protein"},
            {"assoc-phenotype-dropdown.value", "Score(Numerical)"},
            {"assoc-target-phenotype-dropdown.value", "Status(Categorical)"},
            {"assoc-target-groups-dropdown.value", Json::array({"Tumor", "Normal"})},
            {"assoc-feature-set-dropdown.value", "Differential@D"}};
  }

  // What each run handler answers when the page loads: (store value, message line).
  struct Loaded {
    const char* section;
    const char* output;  // the run's first output
    const char* message;  // its message output
    const Json* summary;
    const char* button;  // the label of its run button
  };
  std::vector<Loaded> loaded() const {
    return {{"differential", "diff-inter.data", "loading-output-diff-calculation", &diff, "Refresh diff"},
            {"decomposition", "decomposition-inter.data", "loading-output-decomposition", &decomposition,
             "Refresh DECOMP"},
            {"clustering", "feature-clustering-inter.data", "loading-output-feature-clustering", &clustering,
             "Refresh Clustering"},
            {"association", "phenotype-feature-result-inter.data", "loading-output-phenotype-feature-1", &association,
             "Refresh Assoc"}};
  }
  // The page's values at a reload: every choice back at its first value.
  std::map<std::string, Json> reload_values() const {
    return {{"numeric-info-inter.data", numeric},
            {"diff-data-source-dropdown.value", "Other"},
            {"diff-exp-analysis-methods-dropdown.value", "Wilcoxon(Unpaired)"},
            {"phenotype-dropdown.value", "Group"},
            {"target-groups-dropdown.value", "Tumor"},
            {"refer-groups-dropdown.value", "Normal"},
            {"diff-fdr-input.value", 0.01},
            {"diff-log2fc-input.value", 1.5},
            {"decomposition-data-source-dropdown.value", "Other"},
            {"decomposition-method-dropdown.value", "PCA"},
            {"clustering-source-dropdown.value", "Other"},
            {"clustering-phenotype-dropdown.value", "Group"},
            {"clustering-number-input.value", 3},
            {"assoc-data-source-dropdown.value", "Other"},
            {"assoc-phenotype-dropdown.value", "Group"},
            {"assoc-target-phenotype-dropdown.value", "Group"},
            {"assoc-target-groups-dropdown.value", Json()},
            {"assoc-feature-set-dropdown.value", "All Features"}};
  }
  std::string summary_text(const Json& summary) const { return read_text(summary.get<std::string>()); }

  SmallProject project{"kept"};
  Dashboard dash{project.paths};
  Json numeric, diff, decomposition, clustering, sets, association;
};

TEST_F(KeptResults, AReloadShowsTheChoicesOfTheResultsItDraws) {
  const Json sources = Json::parse(R"([{"label":"Other","value":"Other"},{"label":"Protein","value":"Protein"}])");
  const Json phenotypes = Json::parse(R"j([{"label":"Group","value":"Group"},
      {"label":"Status(Categorical)","value":"Status(Categorical)"},{"label":"Score(Numerical)","value":"Score(Numerical)"}])j");
  auto values = reload_values();
  values["preprocess-source-dropdown.options"] = sources;
  values["profile-phenotype-dropdown.options"] = phenotypes;
  const auto value = [&](const char* first_output, const char* id) {
    return dash.answer(first_output, values)[id]["value"];
  };
  const struct {
    const char* output;
    const char* id;
    Json shown;
  } cases[] = {
      {"diff-data-source-dropdown.options", "diff-data-source-dropdown", Json::array({"Protein"})},
      {"diff-data-source-dropdown.options", "diff-exp-analysis-methods-dropdown", "T-test(Unpaired)"},
      {"diff-data-source-dropdown.options", "diff-fdr-input", 0.05},
      {"diff-data-source-dropdown.options", "diff-log2fc-input", 1.2},
      {"phenotype-dropdown.options", "phenotype-dropdown", "Status(Categorical)"},
      {"decomposition-data-source-dropdown.options", "decomposition-data-source-dropdown", Json::array({"Protein"})},
      {"clustering-source-dropdown.options", "clustering-source-dropdown", Json::array({"Protein"})},
      {"clustering-source-dropdown.options", "clustering-number-input", 4},
      {"clustering-phenotype-dropdown.options", "clustering-phenotype-dropdown", "Status(Categorical)"},
      {"assoc-data-source-dropdown.options", "assoc-data-source-dropdown", "Protein"},
      {"assoc-phenotype-dropdown.options", "assoc-phenotype-dropdown", "Score(Numerical)"},
      {"assoc-target-phenotype-dropdown.options", "assoc-target-phenotype-dropdown", "Status(Categorical)"},
  };
  for (const auto& c : cases) EXPECT_EQ(value(c.output, c.id), c.shown) << c.id;

  // The chains below them: the kept phenotype brings back its groups, the kept source its set.
  values["phenotype-dropdown.value"] = "Status(Categorical)";
  Json groups = dash.answer("target-groups-dropdown.options", values);
  EXPECT_EQ(groups["target-groups-dropdown"]["value"], "Normal");
  EXPECT_EQ(groups["refer-groups-dropdown"]["value"], "Tumor");
  values["assoc-target-phenotype-dropdown.value"] = "Status(Categorical)";
  EXPECT_EQ(value("assoc-target-groups-dropdown.options", "assoc-target-groups-dropdown"),
            Json::array({"Tumor", "Normal"}));
  values["assoc-data-source-dropdown.value"] = "Protein";
  values["feature-sets-inter.data"] = sets;
  EXPECT_EQ(value("assoc-feature-set-dropdown.options", "assoc-feature-set-dropdown"), "Differential@D");

  // Another phenotype or source than the kept result's gets the first choices.
  values["phenotype-dropdown.value"] = "Group";
  groups = dash.answer("target-groups-dropdown.options", values);
  EXPECT_EQ(groups["target-groups-dropdown"]["value"], "Tumor");
  EXPECT_EQ(groups["refer-groups-dropdown"]["value"], "Normal");
  values["assoc-data-source-dropdown.value"] = "Other";
  EXPECT_EQ(value("assoc-feature-set-dropdown.options", "assoc-feature-set-dropdown"), "All Features");
}

// Inputs changed since the runs: every section keeps its result and says which input changed;
// a result computed from the files as they are says nothing. The enrichment of a set found in
// such a result is drawn and says the same.
TEST_F(KeptResults, ChangedInputsAreSaidAndTheResultsKept) {
  for (const Loaded& l : loaded()) {
    const Json answer = dash.answer(l.output, reload_values(), no_trigger);
    EXPECT_EQ(answer.begin().value().begin().value(), *l.summary) << l.section;
    EXPECT_EQ(answer[l.message]["children"], "") << l.section;
  }
  fs::create_directories(project.out_dir / "user" / "database" / "enrichment");
  std::ofstream(project.out_dir / "user" / "database" / "enrichment" / "sets.gmt", std::ios::binary)
      << "LOWER\t\tF01\tF02\tF03\tF04\tF05\nOTHER\t\tF02\tF15\n";
  const auto enrichment = [&] {
    const Json answer = dash.answer("enrich-ora-fig.figure", {{"feature-sets-inter.data", sets},
                                                              {"enrich-data-source-dropdown.value", "Protein"},
                                                              {"enrich-feature-set-dropdown.value", "Differential@D"},
                                                              {"enrich-gene-sets-dropdown.value", "sets.gmt"}});
    EXPECT_EQ(answer["enrich-ora-fig"]["figure"]["data"][0]["y"].back(), "LOWER");
    return answer["loading-output-phenotype-enrich-figure1"]["children"].dump();
  };
  EXPECT_EQ(enrichment(), "\"\"");
  std::map<std::string, std::string> before;
  for (const Loaded& l : loaded()) before[l.section] = summary_text(*l.summary);

  // F01 leaves the Protein source; the page load preprocesses it again.
  std::string matrix = read_text(project.root / "protein.txt"), trimmed;
  for (std::size_t start = 0; start < matrix.size();) {
    const std::size_t end = matrix.find('\n', start);
    std::string line = matrix.substr(start, end - start);
    const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
    trimmed += line.substr(0, first) + line.substr(second) + "\n";
    start = end + 1;
  }
  std::ofstream(project.root / "protein.txt", std::ios::binary) << trimmed;
  dash.answer("preprocess-source-dropdown.options");
  for (const Loaded& l : loaded()) {
    SCOPED_TRACE(l.section);
    const Json answer = dash.answer(l.output, reload_values(), no_trigger);
    EXPECT_EQ(answer.begin().value().begin().value(), *l.summary);
    EXPECT_NE(answer[l.message]["children"].dump().find(
                  fmt::format("These results were computed before the preprocessed matrix of 'Protein' changed: press "
                              "\\\"{}\\\" to compute them again.",
                              l.button)),
              std::string::npos)
        << answer.dump();
    EXPECT_EQ(summary_text(*l.summary), before[l.section]);
  }
  const std::string enrichment_said = enrichment();
  EXPECT_NE(enrichment_said.find("These results were computed before the preprocessed matrix of 'Protein' changed: "
                                 "press \\\"Refresh diff\\\" to compute them again."),
            std::string::npos)
      << enrichment_said;

  // What is built on the old differential result and cannot work now says the same.
  const std::string shown =
      dash.failure("phenotype-feature-result-inter.data", assoc_choices(), {"run-assoc-button.n_clicks"});
  EXPECT_EQ(shown, "The feature set Differential@D of 'Protein' names features its preprocessed matrix no longer has "
                   "('F01'): it was found before the preprocessed matrix of 'Protein' changed; press \"Refresh diff\" "
                   "to compute it again.");
  EXPECT_EQ(summary_text(association), before["association"]);

  // The sample information rewritten: every section that read it says so, the decomposition
  // (which does not) does not.
  const std::string info = read_text(project.root / "info.txt");
  fs::remove(project.root / "info.txt");
  std::ofstream(project.root / "info.txt", std::ios::binary) << info;
  for (const Loaded& l : loaded()) {
    SCOPED_TRACE(l.section);
    const std::string said = dash.answer(l.output, reload_values(), no_trigger)[l.message]["children"].dump();
    EXPECT_EQ(said.find("the sample-information file changed") != std::string::npos,
              std::string(l.section) != "decomposition")
        << said;
  }
  EXPECT_NE(enrichment().find("the preprocessed matrix of 'Protein' and the sample-information file changed"),
            std::string::npos);
}

// A project an earlier version kept: its record of the preprocessed matrices does not say what
// each matrix lost. The first load of this version works that out without rewriting a matrix,
// so the results computed from them stay current and no section asks for a new run.
TEST_F(KeptResults, AnEarlierVersionsRecordLeavesTheResultsCurrent) {
  const fs::path record = project.out_dir / "Preprocess" / "derived_from.txt";
  const std::string earlier = callbacks::testing::without_dropped_counts(read_text(record));
  ASSERT_EQ(earlier.substr(0, earlier.find('\n')), "Table\tFile\tStamp\tSettings");
  std::ofstream(record, std::ios::binary) << earlier;
  std::map<std::string, std::optional<FileStamp>> matrices;
  for (const char* name : {"other_preprocess.txt", "protein_preprocess.txt"})
    matrices[name] = stamp_if_file(project.out_dir / "Preprocess" / name);

  EXPECT_EQ(said(dash.answer("preprocess-source-dropdown.options")["loading-output-preprocess-distribution"]["children"]),
            "");

  EXPECT_NE(read_text(record).find("\tNoLogarithm\tFilteredOut\n"), std::string::npos) << read_text(record);
  for (const auto& [name, stamp] : matrices) EXPECT_EQ(stamp_if_file(project.out_dir / "Preprocess" / name), stamp) << name;
  for (const Loaded& l : loaded()) {
    const Json answer = dash.answer(l.output, reload_values(), no_trigger);
    EXPECT_EQ(answer.begin().value().begin().value(), *l.summary) << l.section;
    EXPECT_EQ(answer[l.message]["children"], "") << l.section;
  }
}

// The sections' message lines follow the line above the preprocessing figure, which every drawing
// of that figure writes, through callbacks of their own (a request of a run itself would drop the
// run's answer on the page): after a press that replaced the matrix a kept result was computed
// from, each line says at once what a reload says, beside what else it shows (the principal
// components' and the clustering's own lines say what their run found as a reload says it of the
// result now: nothing of a matrix that changed), and only the line is written; once the page shows
// it, after any other press (on another source), and without the sample information (the sections
// say why from the load), every line is left as it is. Nothing runs.
TEST_F(KeptResults, AReplacedMatrixIsSaidAtOnce) {
  const std::vector<std::string> line = {"loading-output-preprocess-figure.children"};
  struct Notice {
    const Loaded section;
    std::string output;                // the notice's first output
    std::vector<std::string> lines;    // the lines it writes
    std::map<std::string, Json> page;  // the page's values besides the lines
  };
  std::vector<Notice> notices;
  for (const Loaded& l : loaded()) {
    const bool association = std::string(l.section) == "association";
    Notice n{l, std::string(l.message) + ".children@" + (association ? "choices" : "matrix"), {l.message},
             association ? assoc_choices() : reload_values()};
    if (std::string(l.section) == "clustering") n.lines.push_back("loading-output-clustering-figure-1");
    notices.push_back(std::move(n));
  }
  std::map<std::string, std::string> before;
  for (const Loaded& l : loaded()) before[l.section] = summary_text(*l.summary);
  // What the page shows in the lines before the notice: what a run found, or nothing.
  const Json found = message_of({{LineKind::result, "what the run found"}});
  const auto left_alone = [&] {
    for (const Notice& n : notices) EXPECT_EQ(dash.call(n.output, n.page, line).status, 204) << n.section.section;
  };

  press_preprocess(dash, "Other", "Log2", "NA");
  left_alone();
  for (int presses = 1; presses <= 2; ++presses) {
    press_preprocess(dash, "Protein", "Log2", "NA");
    for (const Notice& n : notices) {
      SCOPED_TRACE(fmt::format("{} after press {}", n.section.section, presses));
      const std::string stale = fmt::format(
          "These results were computed before the preprocessed matrix of 'Protein' changed: press \"{}\" to compute "
          "them again.",
          n.section.button);
      auto page = n.page;
      for (const std::string& id : n.lines) page[id + ".children"] = found;
      const Json answer = dash.answer(n.output, page, line);
      ASSERT_EQ(answer.size(), n.lines.size()) << answer.dump();
      for (const std::string& id : n.lines) {
        const bool counted = id == n.lines.front() && (std::string(n.section.section) == "decomposition" ||
                                                       std::string(n.section.section) == "clustering");
        const std::vector<Line> expected =
            counted ? std::vector<Line>{{LineKind::stale, stale}}
                    : std::vector<Line>{{LineKind::result, "what the run found"}, {LineKind::stale, stale}};
        EXPECT_EQ(lines_of(answer[id]["children"]), expected) << id;
        page[id + ".children"] = answer[id]["children"];
      }
      EXPECT_EQ(said(dash.answer(n.section.output, reload_values(), no_trigger)[n.section.message]["children"]), stale);
      EXPECT_EQ(summary_text(*n.section.summary), before[n.section.section]);
      // The page says it now: drawing the preprocessing figure again writes nothing.
      EXPECT_EQ(dash.call(n.output, page, line).status, 204);
    }
  }
  fs::remove(project.root / "info.txt");
  left_alone();
  for (const Loaded& l : loaded()) EXPECT_EQ(summary_text(*l.summary), before[l.section]) << l.section;
}

// The page drops the answer of a press still computing when it calls the same run again (another
// source chosen on the card, a list filled anew): that later call waits for the press and answers
// the result the press wrote, with its line, not the result the press replaces.
TEST_F(KeptResults, ACallWhileAPressComputesAnswersThePress) {
  // The kept differential result goes out of date: its line says so.
  press_preprocess(dash, "Protein", "Log2", "NA");
  const auto line_of = [](const Json& answer) { return said(answer["loading-output-diff-calculation"]["children"]); };
  ASSERT_NE(line_of(dash.answer("diff-inter.data", reload_values(), no_trigger)), "");

  // A press, held before it writes by the folder's lock, and the same press again, which waits for
  // it: once one waits, the press is going.
  std::unique_lock held(callbacks::folder_lock((project.out_dir / "Differential").string()));
  auto press_values = reload_values();
  press_values["diff-data-source-dropdown.value"] = Json::array({"Protein"});
  const auto press = [&] { return dash.answer("diff-inter.data", press_values, {"run-diff-button.n_clicks"}); };
  auto pressed = std::async(std::launch::async, press);
  auto pressed_again = std::async(std::launch::async, press);
  while (callbacks::callers_waiting() == 0) std::this_thread::yield();
  // Another source chosen on the card while it computes.
  auto chosen = std::async(std::launch::async, [&] {
    return dash.answer("diff-inter.data", press_values, {"diff-data-source-dropdown.value"});
  });
  // Not a check of time: the call is given the time to answer before the press may write.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  held.unlock();
  const Json press_answer = pressed.get();
  const Json later = chosen.get();
  EXPECT_EQ(pressed_again.get(), press_answer);
  EXPECT_EQ(line_of(press_answer), "");
  EXPECT_EQ(later, press_answer);
  EXPECT_NE(summary_text(diff), "");
}

// A press that fails while a later call of its section waits for it (another source chosen on the
// card): the page dropped the press's answer, so that call says why, as the press would have, and
// leaves the last good results as they are.
TEST_F(KeptResults, ACallWaitingForAPressThatFailsSaysWhy) {
  const std::string before = summary_text(diff);
  auto press_values = reload_values();
  press_values["diff-data-source-dropdown.value"] = Json::array({"Protein"});
  const callbacks::ScopedStepHook full_disk([](std::string_view step) {
    if (step == "check") throw DataError("No space left on device");
  });
  std::unique_lock held(callbacks::folder_lock((project.out_dir / "Differential").string()));
  auto pressed = std::async(std::launch::async, [&] {
    return dash.failure("diff-inter.data", press_values, {"run-diff-button.n_clicks"});
  });
  // Held before it writes; another source chosen while it is going.
  while (callbacks::runs_going("").empty()) std::this_thread::yield();
  auto chosen = std::async(std::launch::async, [&] {
    return dash.failure("diff-inter.data", press_values, {"diff-data-source-dropdown.value"});
  });
  while (callbacks::callers_waiting() == 0 && chosen.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
    std::this_thread::yield();
  held.unlock();
  EXPECT_EQ(pressed.get(), "No space left on device");
  EXPECT_EQ(chosen.get(), "No space left on device");
  EXPECT_EQ(summary_text(diff), before);
  // A call after that shows the last good results again, without the failure.
  EXPECT_EQ(dash.answer("diff-inter.data", press_values, {"diff-data-source-dropdown.value"})["diff-inter"]["data"], diff);
}

// A page loaded while a press computes shows the choices of the press's result, which its run
// call then answers: each section's controls show at once the choices of the section's run going,
// and only the result waits for it.
TEST_F(KeptResults, APageLoadDuringAPressShowsThePressesChoices) {
  std::unique_lock held(callbacks::folder_lock((project.out_dir / "Differential").string()));
  auto press_values = reload_values();
  press_values["diff-data-source-dropdown.value"] = Json::array({"Other"});
  press_values["diff-fdr-input.value"] = 0.5;
  auto pressed = std::async(std::launch::async, [&] {
    return dash.answer("diff-inter.data", press_values, {"run-diff-button.n_clicks"});
  });
  // The same press again waits for it: once one waits, it is going.
  auto pressed_again = std::async(std::launch::async, [&] {
    return dash.answer("diff-inter.data", press_values, {"run-diff-button.n_clicks"});
  });
  while (callbacks::callers_waiting() == 0) std::this_thread::yield();
  const auto sources = dash.answer("preprocess-source-dropdown.options")["preprocess-source-dropdown"]["options"];
  auto reloaded = std::async(std::launch::async, [&] {
    return dash.answer("diff-data-source-dropdown.options", {{"preprocess-source-dropdown.options", sources}});
  });
  const bool at_once = reloaded.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  EXPECT_TRUE(at_once) << "the controls waited for the run";
  EXPECT_TRUE(callbacks::runs_going("").size() == 1) << "the run ended before the controls were answered";
  held.unlock();
  pressed.get();
  pressed_again.get();
  const Json controls = reloaded.get();
  EXPECT_EQ(controls["diff-fdr-input"]["value"], 0.5);
  EXPECT_EQ(controls["diff-data-source-dropdown"]["value"], Json::array({"Other"}));
  // Once the run has ended, they are those of its result.
  EXPECT_EQ(dash.answer("diff-data-source-dropdown.options", {{"preprocess-source-dropdown.options", sources}}),
            controls);
}

// The project copied to another folder (cp -a): its summaries name the tables where the runs
// wrote them, and the copy draws its own tables, never the first project's, which may be spoilt
// or gone. A summary naming a file outside both that the section's folder does not hold is
// refused as before.
TEST_F(KeptResults, ACopiedProjectDrawsItsOwnResults) {
  const std::string sets_text = read_text(sets.get<std::string>());
  SmallProject copy("kept-copy");
  fs::remove_all(copy.root);
  fs::copy(project.root, copy.root, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  for (const auto& entry : fs::recursive_directory_iterator(project.out_dir))
    if (entry.is_regular_file()) std::ofstream(entry.path(), std::ios::binary) << "spoilt\n";
  ASSERT_NE(read_text(copy.out_dir / "Differential" / "summary.txt").find(project.root.string()), std::string::npos);

  Dashboard moved(copy.paths);
  const auto in_copy = [&](const Json& summary) {
    return (copy.root / fs::path(summary.get<std::string>()).lexically_relative(project.root)).string();
  };
  const Json diff_b = in_copy(diff), association_b = in_copy(association);
  moved.answer("preprocess-source-dropdown.options");
  auto values = reload_values();
  values["numeric-info-inter.data"] = in_copy(numeric);
  for (const Loaded& l : loaded())
    EXPECT_EQ(moved.answer(l.output, values, no_trigger).begin().value().begin().value(), in_copy(*l.summary))
        << l.section;

  EXPECT_FALSE(is_placeholder(moved.answer("diff-volcano-fig.figure", {{"diff-inter.data", diff_b},
                                                                       {"diff-fig-source-dropdown.value", "Protein"}})
                                  ["diff-volcano-fig"]["figure"]));
  const Json sets_b = moved.answer("feature-sets-inter.data", {{"diff-inter.data", diff_b}})["feature-sets-inter"]["data"];
  EXPECT_EQ(sets_b, (copy.out_dir / "FeatureAssociation" / "feature_sets.txt").string());
  EXPECT_EQ(read_text(sets_b.get<std::string>()), sets_text);
  EXPECT_FALSE(is_placeholder(moved.answer("assoc-corr-fig.figure", {{"phenotype-feature-result-inter.data",
                                                                      association_b}})["assoc-corr-fig"]["figure"]));

  std::ofstream(project.root / "secret_diff.txt") << "Feature\tSignificance\nF01\tS-U\n";
  std::ofstream(copy.out_dir / "Differential" / "summary.txt")
      << "Source\tDiffPath\nProtein\t" << (project.root / "secret_diff.txt").string() << "\n";
  const std::string shown = moved.failure("diff-volcano-fig.figure", {{"diff-inter.data", diff_b},
                                                                      {"diff-fig-source-dropdown.value", "Protein"}});
  EXPECT_NE(shown.find("secret_diff.txt, outside the project's output folder"), std::string::npos) << shown;
}

// A page still open while another ran every section again, on the source "Other" alone: its
// stores name the same summaries, now the later runs'. A figure its own choices can no longer
// find in them says so, in the section's message line or, without one, across the placeholder;
// the same figures for the later runs' choices draw without a word, and with nothing chosen keep
// the plain placeholder.
TEST_F(KeptResults, FiguresOfResultsALaterRunReplacedSaySo) {
  // This page's choices, made from the results as they were.
  const Json sets_of_all = dash.answer("feature-sets-inter.data", {{"diff-inter.data", diff},
                                                                   {"decomposition-inter.data", decomposition},
                                                                   {"feature-clustering-inter.data", clustering}})
                               ["feature-sets-inter"]["data"];
  const std::string tested_before =
      dash.answer("assoc-corr-fig.figure", {{"phenotype-feature-result-inter.data", association}})
          ["assoc-roc-figure-feature-dropdown"]["value"];
  ASSERT_FALSE(tested_before.empty());

  // The other page's runs, each writing the summary this page's store names.
  EXPECT_EQ(run_sections("Other", 2), std::tie(diff, decomposition, clustering));
  EXPECT_EQ(dash.answer("feature-sets-inter.data", {{"diff-inter.data", diff},
                                                    {"decomposition-inter.data", decomposition},
                                                    {"feature-clustering-inter.data", clustering}})
                ["feature-sets-inter"]["data"],
            sets_of_all);
  // The later association tests every feature but the one this page shows.
  std::string others;
  for (int f = 1; f <= 20; ++f)
    if (const std::string name = fmt::format("F{:02}", f); name != tested_before)
      others += (others.empty() ? "" : ";") + name;
  const fs::path hand_sets = project.out_dir / "hand_sets.txt";
  std::ofstream(hand_sets, std::ios::binary)
      << "Module\tSource\tLabel\tFeatures\nDifferential\tOther\tU\t" + others + "\n";
  EXPECT_EQ(dash.answer("phenotype-feature-result-inter.data",
                        {{"numeric-info-inter.data", numeric},
                         {"feature-sets-inter.data", hand_sets.string()},
                         {"assoc-data-source-dropdown.value", "Other"},
                         {"assoc-phenotype-dropdown.value", "Group"},
                         {"assoc-target-phenotype-dropdown.value", "Status(Categorical)"},
                         {"assoc-target-groups-dropdown.value", Json::array({"Tumor", "Normal"})},
                         {"assoc-feature-set-dropdown.value", "Differential@U"}},
                        {"run-assoc-button.n_clicks"})["phenotype-feature-result-inter"]["data"],
            association);
  fs::create_directories(project.out_dir / "user/database/enrichment");
  std::ofstream(project.out_dir / "user/database/enrichment/sets.gmt", std::ios::binary)
      << "ALL\t\tF01\tF02\tF03\tF04\tF05\tF06\tF07\tF08\tF09\tF10\n";

  const std::string replaced = "These results were replaced by a later run: reload the page.";
  const struct {
    const char* figure;   // "id.figure"
    const char* message;  // the section's message line; none for a figure without one
    std::map<std::string, Json> page, mine, later;  // the page's stores; this page's choices; the later run's
  } cases[] = {
      {"diff-volcano-fig.figure", "loading-output-diff-volcano", {{"diff-inter.data", diff}},
       {{"diff-fig-source-dropdown.value", "Protein"}}, {{"diff-fig-source-dropdown.value", "Other"}}},
      {"diff-box-fig.figure", "loading-output-diff-box", {{"diff-inter.data", diff}, {"diff-gene-dropdown.value", "F02"}},
       {{"diff-fig-source-dropdown.value", "Protein"}}, {{"diff-fig-source-dropdown.value", "Other"}}},
      {"decomposition-figure-1.figure", nullptr,
       {{"decomposition-inter.data", decomposition}, {"decomposition-figure-phenotype-dropdown.value", "Status(Categorical)"}},
       {{"decomposition-figure-source-dropdown.value", "Protein"}}, {{"decomposition-figure-source-dropdown.value", "Other"}}},
      {"decomposition-figure-2.figure", nullptr, {{"decomposition-inter.data", decomposition}},
       {{"decomposition-figure-source-dropdown.value", "Protein"}}, {{"decomposition-figure-source-dropdown.value", "Other"}}},
      {"clustering-figure-1.figure", "loading-output-clustering-figure-1", {{"feature-clustering-inter.data", clustering}},
       {{"clustering-figure-source.value", "Protein"}}, {{"clustering-figure-source.value", "Other"}}},
      {"assoc-roc-fig.figure", "loading-output-phenotype-feature-roc", {{"phenotype-feature-result-inter.data", association}},
       {{"assoc-roc-figure-feature-dropdown.value", tested_before}},
       {{"assoc-roc-figure-feature-dropdown.value", tested_before == "F01" ? "F02" : "F01"}}},
      {"enrich-ora-fig.figure", "loading-output-phenotype-enrich-figure1",
       {{"feature-sets-inter.data", sets_of_all}, {"enrich-gene-sets-dropdown.value", "sets.gmt"}},
       {{"enrich-data-source-dropdown.value", "Protein"}, {"enrich-feature-set-dropdown.value", "FeatureClustering@Cluster:(4)"}},
       {{"enrich-data-source-dropdown.value", "Other"}, {"enrich-feature-set-dropdown.value", "FeatureClustering@Cluster:(2)"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.figure);
    const std::string id = std::string(c.figure).substr(0, std::string(c.figure).find('.'));
    for (const char* choices : {"mine", "later", "nothing"}) {
      SCOPED_TRACE(choices);
      const std::string_view which = choices;
      auto values = c.page;
      for (const auto& [key, value] : which == "later" ? c.later : c.mine)
        values[key] = which == "nothing" ? Json() : value;
      const Json answer = dash.answer(c.figure, values);
      const Json& figure = answer[id]["figure"];
      const std::string said = c.message ? answer[c.message]["children"].dump() : figure["layout"].dump();
      EXPECT_EQ(is_placeholder(figure), which != "later");
      EXPECT_EQ(said.find(replaced) != std::string::npos, which == "mine") << said;
      if (c.message && which != "mine") {
        EXPECT_EQ(answer[c.message]["children"], "");
      }
    }
  }

  // A table the summary names, gone since: the correlation figure says the same.
  fs::remove(callbacks::read_result_path(association.get<std::string>()).column("CorrelationPath").text(0));
  const Json answer = dash.answer("assoc-corr-fig.figure", {{"phenotype-feature-result-inter.data", association}});
  EXPECT_TRUE(is_placeholder(answer["assoc-corr-fig"]["figure"]));
  EXPECT_NE(answer["loading-output-phenotype-feature-corr"]["children"].dump().find(replaced), std::string::npos);
}

// The text a summary keeps of a dropdown's value: one choice as it is, several joined by ";".
std::string kept_text(const Json& value) {
  if (!value.is_array()) return callbacks::py_str_value(value);
  std::string joined;
  for (const Json& item : value) {
    if (!joined.empty()) joined += ';';
    joined += callbacks::py_str_value(item);
  }
  return joined;
}

// A first page load calls each run as soon as the callbacks feeding its inputs have answered,
// not those feeding its states: the phenotype and group choices may still hold what the page
// starts them with. Such a run computes what those callbacks then select, so the figures are
// drawn for the choices the page shows; a press with the same choices is refused as ever.
TEST(FirstRuns, TakeWhatTheChoicesCallbacksSelect) {
  const auto initial = [](const char* id) { return layout::initial_value(id); };
  // A dropdown the page fills, by the callback `callback` (none: the page's own value), and
  // the summary's column that records it.
  struct Shown {
    const char* callback;
    const char* id;
    const char* column;
  };
  const struct {
    const char* name;
    const char* run;
    const char* button;
    std::map<std::string, Json> unfilled;
    std::vector<Shown> shown;
    const char* refused;
  } cases[] = {
      {"differential, nothing filled",
       "diff-inter.data",
       "run-diff-button.n_clicks",
       {{"diff-data-source-dropdown.value", "Protein"},
        {"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"},
        {"diff-fdr-input.value", 0.05},
        {"diff-log2fc-input.value", 1.5},
        {"phenotype-dropdown.value", initial("phenotype-dropdown")},
        {"target-groups-dropdown.value", initial("target-groups-dropdown")},
        {"refer-groups-dropdown.value", initial("refer-groups-dropdown")}},
       {{"phenotype-dropdown.options", "phenotype-dropdown", "Phenotype"},
        {"target-groups-dropdown.options", "target-groups-dropdown", "TargetGroup"},
        {"target-groups-dropdown.options", "refer-groups-dropdown", "RefGroup"}},
       "Choose a phenotype (\"Select phenotype\")."},
      {"differential, groups not filled",
       "diff-inter.data",
       "run-diff-button.n_clicks",
       {{"diff-data-source-dropdown.value", "Protein"},
        {"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"},
        {"diff-fdr-input.value", 0.05},
        {"diff-log2fc-input.value", 1.5},
        {"phenotype-dropdown.value", "Status(Categorical)"},
        {"target-groups-dropdown.value", Json()},
        {"refer-groups-dropdown.value", Json()}},
       {{nullptr, "phenotype-dropdown", "Phenotype"},
        {"target-groups-dropdown.options", "target-groups-dropdown", "TargetGroup"},
        {"target-groups-dropdown.options", "refer-groups-dropdown", "RefGroup"}},
       "Choose a target group (\"Select target group\")."},
      {"clustering, phenotype at the page's first value",
       "feature-clustering-inter.data",
       "run-feature-clustering-button.n_clicks",
       {{"clustering-source-dropdown.value", "Protein"},
        {"clustering-number-input.value", 3},
        {"clustering-phenotype-dropdown.value", initial("clustering-phenotype-dropdown")}},
       {{"clustering-phenotype-dropdown.options", "clustering-phenotype-dropdown", "Phenotype"}},
       "'NA' (\"Select Phenotype\")"},
      {"clustering, phenotype blank",
       "feature-clustering-inter.data",
       "run-feature-clustering-button.n_clicks",
       {{"clustering-source-dropdown.value", "Protein"},
        {"clustering-number-input.value", 3},
        {"clustering-phenotype-dropdown.value", Json()}},
       {{"clustering-phenotype-dropdown.options", "clustering-phenotype-dropdown", "Phenotype"}},
       "Choose a phenotype (\"Select Phenotype\")."},
      {"association, nothing filled",
       "phenotype-feature-result-inter.data",
       "run-assoc-button.n_clicks",
       {{"assoc-data-source-dropdown.value", "Protein"},
        {"assoc-phenotype-dropdown.value", initial("assoc-phenotype-dropdown")},
        {"assoc-target-phenotype-dropdown.value", initial("assoc-target-phenotype-dropdown")},
        {"assoc-target-groups-dropdown.value", initial("assoc-target-groups-dropdown")},
        {"assoc-feature-set-dropdown.value", initial("assoc-feature-set-dropdown")}},
       {{"assoc-phenotype-dropdown.options", "assoc-phenotype-dropdown", "Phenotype"},
        {"assoc-target-phenotype-dropdown.options", "assoc-target-phenotype-dropdown", "SamplePhenotype"},
        {"assoc-target-groups-dropdown.options", "assoc-target-groups-dropdown", "SampleGroups"},
        {"assoc-feature-set-dropdown.options", "assoc-feature-set-dropdown", "FeatureSet"}},
       "Choose a phenotype (\"Select phenotype\")."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first phenotype offers two groups of six (compared as text) and every sample to the
    // association; the second is categorical.
    SmallProject project("first-run");
    std::string info = "SampleID\tScore(Numerical)\tStatus(Categorical)\n";
    for (int s = 1; s <= 12; ++s) info += fmt::format("S{:02}\t{}\t{}\n", s, s <= 6 ? 2 : 1, s % 4 ? "Tumor" : "Normal");
    std::ofstream(project.root / "info.txt", std::ios::binary) << info;
    Dashboard dash(project.paths);
    std::map<std::string, Json> page = c.unfilled;
    page["preprocess-source-dropdown.options"] =
        dash.answer("preprocess-source-dropdown.options")["preprocess-source-dropdown"]["options"];
    page["profile-phenotype-dropdown.options"] =
        dash.answer("profile-phenotype-dropdown.options")["profile-phenotype-dropdown"]["options"];
    page["numeric-info-inter.data"] = dash.answer("numeric-info-inter.data")["numeric-info-inter"]["data"];

    // What the page shows once its callbacks have answered, each taking the one before.
    std::map<std::string, Json> filled = page;
    std::map<std::string, std::string> shown;
    for (const Shown& step : c.shown) {
      const std::string key = std::string(step.id) + ".value";
      if (step.callback) filled[key] = dash.answer(step.callback, filled)[step.id]["value"];
      shown[step.column] = kept_text(filled[key]);
    }

    const std::string refused = dash.failure(c.run, page, {c.button});
    EXPECT_NE(refused.find(c.refused), std::string::npos) << refused;
    const Json answer = dash.answer(c.run, page, {});
    const Json summary = answer.begin().value().begin().value();
    if (!summary.is_string() || summary.get<std::string>().empty()) {
      ADD_FAILURE() << "no run: " << answer.dump();
      continue;
    }
    const Table kept = callbacks::read_result_path(summary.get<std::string>());
    for (const auto& [column, text] : shown) EXPECT_EQ(kept.column(column).text(0), text) << column;
  }
}

// Without the sample information the differential expression, the principal components, the
// clustering and the association do not run: a press says in the section's message line what is
// missing, and nothing is written. A page load says the same, so that their empty figures are
// explained before any press. The phenotype profiling, which has no button, says it at once.
TEST(RunsWithoutSampleInformation, APressSaysTheSectionNeedsIt) {
  SmallProject unnamed("no-meta"), gone("gone-meta");
  const std::string meta = "\tMeta=" + (unnamed.root / "info.txt").string();
  std::string no_meta = unnamed.paths;
  no_meta.erase(no_meta.find(meta), meta.size());
  fs::remove(gone.root / "info.txt");
  const struct {
    const char* section;
    const char* run;
    const char* button;
    std::map<std::string, Json> values;
    const char* folder;
    const char* line;  // the section's message line
  } sections[] = {
      {"differential-expression",
       "diff-inter.data",
       "run-diff-button.n_clicks",
       {{"diff-data-source-dropdown.value", "Protein"}, {"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"}},
       "Differential",
       "loading-output-diff-calculation"},
      {"principal-components",
       "decomposition-inter.data",
       "run-decomposition-button.n_clicks",
       {{"decomposition-data-source-dropdown.value", "Protein"}, {"decomposition-method-dropdown.value", "PCA"}},
       "Decomposition",
       "loading-output-decomposition"},
      {"clustering",
       "feature-clustering-inter.data",
       "run-feature-clustering-button.n_clicks",
       {{"clustering-source-dropdown.value", "Protein"},
        {"clustering-phenotype-dropdown.value", "Group"},
        {"clustering-number-input.value", 3}},
       "FeatureClustering",
       "loading-output-feature-clustering"},
      {"association",
       "phenotype-feature-result-inter.data",
       "run-assoc-button.n_clicks",
       {{"assoc-data-source-dropdown.value", "Protein"},
        {"assoc-phenotype-dropdown.value", "Group"},
        {"assoc-target-phenotype-dropdown.value", "Group"},
        {"assoc-target-groups-dropdown.value", "Tumor"},
        {"assoc-feature-set-dropdown.value", "All Features"}},
       "FeatureAssociation",
       "loading-output-phenotype-feature-1"},
  };
  const struct {
    const char* name;
    std::string paths;
    fs::path out_dir;
    std::string why;
  } projects[] = {{"no Meta named", no_meta, unnamed.out_dir, ", which this project does not name."},
                  {"Meta gone", gone.paths, gone.out_dir, ": " + (gone.root / "info.txt").string() + " does not exist."}};
  for (const auto& p : projects) {
    Dashboard dash(p.paths);
    dash.answer("preprocess-source-dropdown.options");
    for (const auto& s : sections) {
      SCOPED_TRACE(std::string(p.name) + ", " + s.section);
      const std::string refusal =
          fmt::format("The {} run needs the sample-information table (Meta){}", s.section, p.why);
      EXPECT_EQ(dash.failure(s.run, s.values, {s.button}), refusal);
      const Json answer = dash.answer(s.run, s.values, {});
      const Json stored = answer.begin().value().begin().value();
      EXPECT_TRUE(stored.is_null() || stored == "") << answer.dump();
      EXPECT_EQ(said(answer[s.line]["children"]), refusal);
      EXPECT_FALSE(fs::exists(p.out_dir / s.folder / "summary.txt"));
    }
    SCOPED_TRACE(p.name);
    const Json profiling = dash.answer("profile-distr-fig.figure", {{"profile-phenotype-dropdown.value", ""}});
    EXPECT_TRUE(is_placeholder(profiling["profile-distr-fig"]["figure"]));
    EXPECT_EQ(said(profiling["loading-output-phenotype-distribution"]["children"]),
              "Phenotype profiling needs the sample-information table (Meta)" + p.why);
  }
}

}  // namespace
}  // namespace kalvora::servane::testing
