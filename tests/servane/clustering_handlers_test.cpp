// The feature-clustering card driven through the web layer on the small project.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "dashboard_fixture.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

// Reads the file in binary mode so the bytes come back exactly as stored, which lets a
// before-and-after comparison detect any rewrite of a result table.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A TAB-separated text without the columns `names` (found in its header).
std::string without_columns(const std::string& text, const std::vector<std::string>& names) {
  // Splits the text into lines on '\n' and each line into fields on '\t'; for example
  // "a\tb\n1\t2\n" gives {{a,b},{1,2}}, and a final newline adds no empty line because start then
  // equals the size.
  std::vector<std::vector<std::string>> lines;
  for (std::size_t start = 0; start < text.size();) {
    // find gives npos when no newline is left; the min clamps it to the text size, so a last line
    // without a newline still ends at the end of the text.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::vector<std::string>& fields = lines.emplace_back();
    for (std::size_t at = start;;) {
      // The same clamp for tabs: a field ends at the next tab or at the line end, whichever comes
      // first, so a line with no tab yields one field.
      const std::size_t tab = std::min(text.find('\t', at), end);
      fields.push_back(text.substr(at, tab - at));
      if (tab == end) break;
      at = tab + 1;
    }
    // Steps past the newline; on the last line end equals the size, so start passes it and the
    // loop stops.
    start = end + 1;
  }
  std::string out;
  for (const auto& fields : lines) {
    std::string line;
    // A field is kept when the header name in the same position is not among names; the header row
    // is tested against itself, so it loses the same columns, e.g. dropping "F01" turns
    // "SampleID\tF01\tF02" into "SampleID\tF02".
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (std::find(names.begin(), names.end(), lines.front()[i]) == names.end()) line += (line.empty() ? "" : "\t") + fields[i];
    // Every kept line is written back with a trailing newline, even when no field of it survived.
    out += line + "\n";
  }
  return out;
}

// Inputs of the clustering run, with the run button counted as clicked once; each choice is Json,
// so cases can pass arrays, nulls, fractions or numbers written as text.
std::map<std::string, Json> run_values(const Json& sources, const Json& phenotype, const Json& number) {
  return {{"run-feature-clustering-button.n_clicks", 1},
          {"clustering-source-dropdown.value", sources},
          {"clustering-phenotype-dropdown.value", phenotype},
          {"clustering-number-input.value", number}};
}

// Naming the run button as the changed property makes a call a press; an empty list stands for a
// page load.
const std::vector<std::string> pressed = {"run-feature-clustering-button.n_clicks"};

// project is declared before dash, so it is built first and its paths exist when dash is
// constructed from them.
class ClusteringHandlers : public ::testing::Test {
 protected:
  // Answering the preprocess source options stands for a page load, which preprocesses the sources
  // so the clustering has matrices to read.
  void SetUp() override { dash.answer("preprocess-source-dropdown.options"); }
  Json run(const std::map<std::string, Json>& values) { return dash.answer("feature-clustering-inter.data", values, pressed); }
  // Draws the heatmap from a summary path and the chosen source, keeping only the figure object of
  // the answer.
  Json heatmap(const Json& summary, const Json& source) {
    return dash.answer("clustering-figure-1.figure",
                       {{"feature-clustering-inter.data", summary}, {"clustering-figure-source.value", source}})
        ["clustering-figure-1"]["figure"];
  }
  SmallProject project{"clustering"};
  Dashboard dash{project.paths};
};

TEST_F(ClusteringHandlers, RunFillsTheFigureSourcesAndTheHeatmapDraws) {
  const Json answer = run(run_values(Json::array({"Protein", "Other"}), "Group", 3));
  const Json summary = answer["feature-clustering-inter"]["data"];
  // The store holds the path of the summary file, not its contents.
  EXPECT_EQ(summary, (project.out_dir / "FeatureClustering" / "summary.txt").string());
  EXPECT_EQ(answer["clustering-figure-source"]["options"],
            Json::parse(R"([{"label":"Protein","value":"Protein"},{"label":"Other","value":"Other"}])"));
  EXPECT_EQ(answer["clustering-figure-source"]["value"], "Protein");
  EXPECT_EQ(answer["loading-output-feature-clustering"]["children"], "");
  const Json figure = heatmap(summary, "Other");
  // Three traces; the heatmap has one row per feature (20) and one column per sample (12) of the
  // small project.
  ASSERT_EQ(figure["data"].size(), 3u);
  EXPECT_EQ(figure["data"][0]["y"].size(), 20u);
  EXPECT_EQ(figure["data"][0]["x"].size(), 12u);
  // A source the summary does not hold gives the placeholder figure, not a failure.
  EXPECT_TRUE(is_placeholder(heatmap(summary, "Nope")));
}

TEST_F(ClusteringHandlers, NothingChosenGivesTheEmptyAnswerAndThePlaceholder) {
  // No values and no changed properties: the empty answer, and nothing is computed.
  const Json answer = dash.answer("feature-clustering-inter.data");
  EXPECT_EQ(answer["feature-clustering-inter"]["data"], "");
  EXPECT_EQ(answer["clustering-figure-source"]["options"], Json::array());
  EXPECT_EQ(answer["clustering-figure-source"]["value"], "");
  // A null store, an empty path and a path to a missing file each give the placeholder; the dump
  // names the case that failed.
  for (const Json& nothing : {Json(), Json(""), Json((project.out_dir / "gone.txt").string())})
    EXPECT_TRUE(is_placeholder(heatmap(nothing, "Protein"))) << nothing.dump();
  EXPECT_FALSE(fs::exists(project.out_dir / "FeatureClustering" / "summary.txt"));
}

TEST_F(ClusteringHandlers, OnlyTheRunButtonReplacesTheResults) {
  const Json summary = run(run_values("Protein", "Group", 3))["feature-clustering-inter"]["data"];
  const std::string table = (project.out_dir / "FeatureClustering" / "protein_preprocess_feature_clustering.txt").string();
  const std::string before = read_text(table);
  // A reload (no changed property) and a change of the source options, each with different
  // choices, keep the earlier summary, the selected source and the table bytes.
  for (const std::vector<std::string>& changed :
       std::vector<std::vector<std::string>>{{}, {"clustering-source-dropdown.options"}}) {
    const Json answer = dash.answer("feature-clustering-inter.data", run_values("Other", "Stage", 5), changed);
    EXPECT_EQ(answer["feature-clustering-inter"]["data"], summary);
    EXPECT_EQ(answer["clustering-figure-source"]["value"], "Protein");
    EXPECT_EQ(read_text(table), before);
  }
  // Only a new press rewrites the table; 5 clusters instead of 3 changes its contents.
  run(run_values("Protein", "Group", 5));
  EXPECT_NE(read_text(table), before);
}

TEST_F(ClusteringHandlers, WrongChoicesAreNamedOnThePageAndWriteNothing) {
  struct Case {
    Json sources, phenotype, number;
    const char* said;
  };
  // The small project has 20 features, so 21 is the first count too large; 1e20 and a 21-digit
  // string are far above it and get the same wording.
  const std::vector<Case> cases = {
      {"Protein", "Group", 2.5, "The number of clusters (\"Select Cluster Number\") must be a whole number, not 2.5."},
      {"Protein", "Group", 0, "The number of clusters (\"Select Cluster Number\") must be at least 1, not 0."},
      {"Protein", "Group", Json(), "Enter the number of clusters (\"Select Cluster Number\")."},
      {"Protein", "Group", 21, "is 21, more than the 20 features left to cluster in 'Protein': choose at most 20."},
      // Too large for the program is too large for the features, in the words of any number above them.
      {"Protein", "Group", 1e20, "is 1e+20, more than the 20 features left to cluster in 'Protein': choose at most 20."},
      {"Protein", "Group", "100000000000000000000",
       "is 100000000000000000000, more than the 20 features left to cluster in 'Protein': choose at most 20."},
      {"Protein", Json(), 3, "Choose a phenotype (\"Select Phenotype\")."},
      {"Protein", "Nope", 3, "'Nope' (\"Select Phenotype\")"},
      {"Nope", "Group", 3, "'Nope' (\"Select data source\")"},
      {Json::array(), "Group", 3, "Choose at least one data source (\"Select data source\")."},
  };
  for (const Case& c : cases) {
    // failure returns the text of the message shown on the card, and each case is matched by
    // substring.
    const std::string shown =
        dash.failure("feature-clustering-inter.data", run_values(c.sources, c.phenotype, c.number), pressed);
    EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
  }
  // None of the refused choices wrote a summary.
  EXPECT_FALSE(fs::exists(project.out_dir / "FeatureClustering" / "summary.txt"));
}

TEST_F(ClusteringHandlers, WithoutSampleInformationNothingRuns) {
  const Json summary = run(run_values("Protein", "Group", 3))["feature-clustering-inter"]["data"];
  // Removing the sample information after a good run.
  fs::remove(project.root / "info.txt");
  // Without info.txt a call that is not a press answers with an empty store instead of failing.
  EXPECT_EQ(dash.answer("feature-clustering-inter.data", run_values("Protein", "Group", 3))["feature-clustering-inter"]["data"],
            "");
  // The earlier summary no longer draws: the heatmap falls back to the placeholder.
  EXPECT_TRUE(is_placeholder(heatmap(summary, "Protein")));
  // A press does fail, and names the missing file.
  const std::string shown = dash.failure("feature-clustering-inter.data", run_values("Protein", "Group", 3), pressed);
  EXPECT_NE(shown.find("info.txt does not exist"), std::string::npos) << shown;
}

// A clustered feature gone from its source (the file edited, then preprocessed again at a page
// load): the heatmap keeps the features the matrix still holds and says the result is out of date,
// whether or not the summary recorded the inputs it was computed from.
TEST_F(ClusteringHandlers, AFeatureGoneFromItsSourceKeepsTheHeatmapAndSaysSo) {
  const std::string summary = run(run_values("Protein", "Group", 3))["feature-clustering-inter"]["data"];
  const fs::path source = project.root / "protein.txt";
  // Drops the F01 column from protein.txt, so the matrix rebuilt at the next page load holds 19
  // features.
  const std::string trimmed = without_columns(read_text(source.string()), {"F01"});
  std::ofstream(source, std::ios::binary) << trimmed;
  // The page load that preprocesses the edited source again.
  dash.answer("preprocess-source-dropdown.options");
  // Kept so the second pass can rewrite the summary from the original text.
  const std::string recorded = read_text(summary);
  for (const bool stamps : {true, false}) {
    SCOPED_TRACE(stamps ? "inputs recorded" : "no inputs recorded");
    if (!stamps)
      std::ofstream(summary, std::ios::binary) << without_columns(recorded, {"MatrixStamp", "InfoStamp"});
    const Json answer = dash.answer("clustering-figure-1.figure", {{"feature-clustering-inter.data", summary},
                                                                   {"clustering-figure-source.value", "Protein"}});
    const Json rows = answer["clustering-figure-1"]["figure"]["data"][0]["y"];
    // 20 clustered features minus F01.
    EXPECT_EQ(rows.size(), 19u);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), Json("F01")), 0);
    EXPECT_EQ(answer["loading-output-clustering-figure-1"]["children"]["props"]["children"][0]["props"]["children"],
              "These results were computed before the preprocessed matrix of 'Protein' changed: press \"Refresh "
              "Clustering\" to compute them again.");
  }
}

// A clustering of a matrix a press of "Refresh Preprocess" has replaced since. The run kept no
// values: the heatmap draws the matrix as it is now in the run's order, and says so on the figure
// with what it cannot draw, its rows all drawn; the line above it carries the section's notice,
// whether the press removed features or only changed values.
TEST(StaleClusteringHeatmap, SaysOnTheFigureWhatItDraws) {
  const std::string changed = "The preprocessed matrix of 'Protein' changed since this clustering.";
  const struct {
    const char* name;
    const char* transform;
    const char* normalization;
    std::vector<std::string> notes;  // under the title
    std::vector<std::string> gone;   // features not drawn
  } cases[] = {
      // F19 and F20 are below zero in most samples, F18 in one: their logarithms are missing there.
      {"Log2, two features filtered out, one with a missing value",
       "Log2",
       "NA",
       {changed, "No longer in the matrix: 2 of 20 clustered features.",
        "Left out for a missing value or the same value in every sample: 1 feature."},
       {"F18", "F19", "F20"}},
      {"MedianNorm, nothing removed", "NA", "MedianNorm", {changed}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh project per case, so one case's preprocessing cannot carry into the next.
    SmallProject project("stale-heatmap");
    std::string matrix = "SampleID";
    for (int f = 1; f <= 20; ++f) matrix += fmt::format("\tF{:02}", f);
    for (int s = 1; s <= 12; ++s) {
      matrix += fmt::format("\nS{:02}", s);
      for (int f = 1; f <= 20; ++f) {
        // Negative values: F18 in S01 only, F19 and F20 in S01 to S08; e.g. f=19, s=3 gives
        // 100+133+(39+95)%11 = 235, written as -235.
        const bool below_zero = (f == 18 && s == 1) || (f >= 19 && s <= 8);
        // The small project's formula: the first six samples get 60 more in F01 to F05.
        const int value = 100 + 7 * f + (s * 13 + f * 5) % 11 + (s <= 6 && f <= 5 ? 60 : 0);
        matrix += fmt::format("\t{}", below_zero ? -value : value);
      }
    }
    std::ofstream(project.root / "protein.txt", std::ios::binary) << matrix << "\n";
    Dashboard dash(project.paths);
    // A page load preprocesses with the default settings, then the clustering runs on that matrix.
    dash.answer("preprocess-source-dropdown.options");
    const Json summary = dash.answer("feature-clustering-inter.data", run_values("Protein", "Group", 3), pressed)
                             ["feature-clustering-inter"]["data"];
    const auto heatmap = [&] {
      return dash.answer("clustering-figure-1.figure",
                         {{"feature-clustering-inter.data", summary}, {"clustering-figure-source.value", "Protein"}});
    };
    Json answer = heatmap();
    // A clustering of the current matrix carries no note in its title and no message.
    EXPECT_EQ(title_said(answer["clustering-figure-1"]["figure"]), "");
    EXPECT_EQ(answer["loading-output-clustering-figure-1"]["children"], "");

    // With Log2, F19 and F20 are missing in 8 of 12 samples, above the 50% ratio the press sends,
    // so they leave the matrix; F18, missing once, stays in the matrix but is left out of the
    // heatmap.
    press_preprocess(dash, "Protein", c.transform, c.normalization);
    answer = heatmap();
    const Json& figure = answer["clustering-figure-1"]["figure"];
    std::string notes;
    // Each expected note is appended after a space, matching how title_said turns line breaks into
    // spaces.
    for (const std::string& note : c.notes) notes += " " + note;
    EXPECT_EQ(title_said(figure), "Values of the matrix as it is now, in the order of an earlier clustering" + notes);
    const Json& rows = figure["data"][0];
    EXPECT_EQ(rows["y"].size(), 20 - c.gone.size());
    for (const std::string& feature : c.gone)
      EXPECT_EQ(std::count(rows["y"].begin(), rows["y"].end(), Json(feature)), 0) << feature;
    // No cell of z is null: a feature with a missing value is left out rather than drawn with
    // gaps.
    for (const Json& row : rows["z"]) EXPECT_EQ(std::count(row.begin(), row.end(), Json()), 0) << row.dump();
    EXPECT_EQ(said(answer["loading-output-clustering-figure-1"]["children"]),
              "These results were computed before the preprocessed matrix of 'Protein' changed: press \"Refresh "
              "Clustering\" to compute them again.");
  }
}

// Sample IDs of digits, most with leading zeros, and a phenotype that leaves out the two IDs that
// are not digits: the samples a clustering just computed are those the matrix holds, as written,
// after the press and after a reload. Its groups, all digits too (their phenotype is text for a
// sample outside the matrix), keep their zeros on the heatmap.
TEST(ClusteringOfDigitIds, APressAndAReloadDrawEverySampleAsWritten) {
  SmallProject project("digit-ids");
  // Ten IDs of digits and two QC IDs; the QC samples get no Batch below, so only the first ten can
  // be clustered.
  const std::vector<std::string> ids = {"01005", "00017", "0230", "02002", "00007", "01203",
                                        "1187",  "2040",  "300",  "01450", "QC-1",  "QC-2"};
  std::string info = "SampleID\tGroup\tBatch\n", matrix = read_text((project.root / "protein.txt").string());
  for (int s = 1; s <= 12; ++s) {
    const std::string& id = ids[s - 1];
    // Batch is "01" for odd s and "02" for even s up to 10, and empty for s 11 and 12.
    info += fmt::format("{}\t{}\t{}\n", id, s <= 6 ? "Tumor" : "Normal", s > 10 ? "" : s % 2 ? "01" : "02");
    // Overwrites the three characters of "Sxx" just after the newline with the new ID.
    matrix.replace(matrix.find(fmt::format("\nS{:02}\t", s)) + 1, 3, id);
  }
  // pool-1 is not in the matrix; its Batch "pool" makes that column text, so the digit groups must
  // keep their zeros as written.
  info += "pool-1\tNormal\tpool\n";
  std::ofstream(project.root / "info.txt", std::ios::binary) << info;
  std::ofstream(project.root / "protein.txt", std::ios::binary) << matrix;
  Dashboard dash(project.paths);
  dash.answer("preprocess-source-dropdown.options");

  const std::vector<std::string> clustered(ids.begin(), ids.begin() + 10);
  const auto run = [&](const std::vector<std::string>& changed) {
    return dash.answer("feature-clustering-inter.data", run_values("Protein", "Batch", 3), changed);
  };
  // The press runs first, then a reload with no changed property that answers from the stored
  // result.
  for (const std::vector<std::string>& changed : {pressed, std::vector<std::string>{}}) {
    SCOPED_TRACE(changed.empty() ? "a reload" : "the press");
    const Json answer = run(changed);
    EXPECT_EQ(said(answer["loading-output-feature-clustering"]["children"]), "");
    const Json heatmap =
        dash.answer("clustering-figure-1.figure", {{"feature-clustering-inter.data", answer["feature-clustering-inter"]["data"]},
                                                   {"clustering-figure-source.value", "Protein"}});
    EXPECT_EQ(said(heatmap["loading-output-clustering-figure-1"]["children"]), "");
    const Json& figure = heatmap["clustering-figure-1"]["figure"];
    EXPECT_EQ(title_said(figure), "");
    std::vector<std::string> drawn = figure["data"][0]["x"].get<std::vector<std::string>>();
    // Hover text of the second trace's first row, one entry per drawn sample.
    std::vector<std::string> hover = figure["data"][1]["text"][0].get<std::vector<std::string>>();
    ASSERT_EQ(hover.size(), drawn.size());
    for (std::size_t s = 0; s < drawn.size(); ++s) {
      const auto at = std::find(ids.begin(), ids.end(), drawn[s]);
      ASSERT_NE(at, ids.end()) << drawn[s];
      // An even index in ids means an odd s, so Batch "01"; e.g. "01005" at index 0 shows
      // SampleType:01.
      EXPECT_EQ(hover[s], fmt::format("SampleType:{}<br />Sample:{}", (at - ids.begin()) % 2 ? "02" : "01", drawn[s]));
    }
    // The order is the clustering's, so both lists are sorted and compared as sets.
    std::sort(drawn.begin(), drawn.end());
    std::vector<std::string> expected = clustered;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(drawn, expected);
  }
}

TEST_F(ClusteringHandlers, StoresCannotReachOtherFiles) {
  // An absolute path and a path climbing out of the output folder through "..", both outside the
  // project.
  for (const std::string& path : {std::string("/etc/passwd"), (project.out_dir / ".." / "info.txt").string()}) {
    const std::string shown = dash.failure(
        "clustering-figure-1.figure", {{"feature-clustering-inter.data", path}, {"clustering-figure-source.value", "Protein"}});
    EXPECT_NE(shown.find("lies outside the project"), std::string::npos) << shown;
  }
}

}  // namespace
}  // namespace kalvora::servane::testing
