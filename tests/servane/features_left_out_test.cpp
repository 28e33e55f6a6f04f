// The principal components and the clustering say which features of a matrix they left out, and
// why, after a press and after a reload alike; a section offers no source at a first load whose
// preprocessing could write no matrix, and says why.
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "dashboard_fixture.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;

// The small project's Protein matrix with F18 infinite in S05, F19 missing in S03 and F20 the same
// in every sample.
void spoil_protein(const fs::path& root) {
  std::ifstream in(root / "protein.txt");
  std::ostringstream out;
  std::string line;
  for (int row = 0; std::getline(in, line); ++row) {
    if (row > 0) {
      std::vector<std::string> cells;
      std::stringstream fields(line);
      for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
      cells[20] = "42";
      if (cells[0] == "S03") cells[19] = "";
      if (cells[0] == "S05") cells[18] = "inf";
      line.clear();
      for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "\t" : "") + cells[i];
    }
    out << line << "\n";
  }
  in.close();
  std::ofstream(root / "protein.txt", std::ios::binary) << out.str();
}

TEST(FeaturesLeftOut, APressAndAReloadSayWhatTheRunLeftOut) {
  SmallProject project("left-out");
  spoil_protein(project.root);
  Dashboard dash(project.paths);
  dash.answer("preprocess-source-dropdown.options");
  const std::string imputation =
      " An imputation (\"4. Imputation\", then \"Refresh Preprocess\") fills the missing values and keeps those features.";
  const struct {
    const char* section;
    const char* store;
    const char* line;
    std::map<std::string, Json> press;
    const char* button;
    std::string said;
  } cases[] = {
      {"principal components", "decomposition-inter.data", "loading-output-decomposition",
       {{"decomposition-data-source-dropdown.value", "Protein"}, {"decomposition-method-dropdown.value", "PCA"}},
       "run-decomposition-button.n_clicks",
       "Principal components of 'Protein': 18 of the matrix's 20 features used; left out: 1 for a missing value in "
       "some sample, 1 for a value that is not a finite number." + imputation},
      {"clustering", "feature-clustering-inter.data", "loading-output-feature-clustering",
       {{"clustering-source-dropdown.value", "Protein"}, {"clustering-phenotype-dropdown.value", "Group"},
        {"clustering-number-input.value", 3}},
       "run-feature-clustering-button.n_clicks",
       "Clustering of 'Protein': 17 of the matrix's 20 features used; left out: 1 for a missing value in some sample, "
       "1 for a value that is not a finite number, 1 for being equal in every chosen sample." + imputation},
  };
  std::map<std::string, Json> shown;  // each line as the press drew it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    shown[c.line] = dash.answer(c.store, c.press, {c.button})[c.line]["children"];
    EXPECT_EQ(said(shown[c.line]), c.said);
    EXPECT_EQ(said(dash.answer(c.store, c.press)[c.line]["children"]), c.said);  // a reload
  }
  // Once the matrix is preprocessed again, the counts would be of another matrix: a reload says
  // only that it changed, and so does the notice the press of "Refresh Preprocess" brings at once
  // to the line the section's press drew.
  press_preprocess(dash, "Protein", "Log2", "NA");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    const Json reloaded = dash.answer(c.store, c.press)[c.line]["children"];
    EXPECT_EQ(said(reloaded).rfind("These results were computed before", 0), 0u);
    const std::string line = std::string(c.line) + ".children";
    EXPECT_EQ(dash.answer(line + "@matrix", {{line, shown[c.line]}}, {"loading-output-preprocess-figure.children"})
                  [c.line]["children"],
              reloaded);
  }
}

// A first load whose preprocessing could write no matrix (a full disk) offers no source: each
// section says why its figures stay empty.
TEST(FeaturesLeftOut, ASectionWithoutAnyMatrixSaysWhy) {
  SmallProject project("no-matrix");
  Dashboard dash(project.paths);
  const std::string why =
      "No source is offered until its preprocessed matrix can be written: the line under \"Refresh Preprocess\" says why.";
  for (const auto& [store, line] : {std::pair{"diff-inter.data", "loading-output-diff-calculation"},
                                    {"decomposition-inter.data", "loading-output-decomposition"},
                                    {"feature-clustering-inter.data", "loading-output-feature-clustering"}})
    EXPECT_EQ(said(dash.answer(store, {{"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"},
                                       {"decomposition-method-dropdown.value", "PCA"},
                                       {"clustering-number-input.value", 3}})[line]["children"]),
              why)
        << store;
  // Once a matrix is written, nothing of the kind is said.
  dash.answer("preprocess-source-dropdown.options");
  EXPECT_EQ(said(dash.answer("diff-inter.data", {{"diff-exp-analysis-methods-dropdown.value", "T-test(Unpaired)"}})
                     ["loading-output-diff-calculation"]["children"]),
            "");
}

}  // namespace
}  // namespace kalvora::servane::testing
