// The section dropdowns copying an upstream option list.
#include <gtest/gtest.h>

#include "dashboard_fixture.h"

namespace kalvora::servane::testing {
namespace {

TEST(OptionForwarding, CopiesTheUpstreamListAndSelectsItsFirstValue) {
  SmallProject project("options");
  Dashboard dash(project.paths);
  const Json two = Json::parse(R"([{"label":"Glyco form","value":"Glycoform"},{"label":"Protein","value":"Protein"}])");
  struct Case {
    const char* dropdown;
    const char* upstream;
  };
  const std::vector<Case> members{{"annotation-source-dropdown", "preprocess-source-dropdown"},
                                  {"diff-data-source-dropdown", "preprocess-source-dropdown"},
                                  {"phenotype-dropdown", "profile-phenotype-dropdown"},
                                  {"decomposition-data-source-dropdown", "preprocess-source-dropdown"},
                                  {"clustering-source-dropdown", "preprocess-source-dropdown"},
                                  {"clustering-phenotype-dropdown", "profile-phenotype-dropdown"},
                                  {"assoc-data-source-dropdown", "preprocess-source-dropdown"},
                                  {"assoc-target-phenotype-dropdown", "profile-phenotype-dropdown"},
                                  {"enrich-data-source-dropdown", "preprocess-source-dropdown"}};
  for (const auto& m : members) {
    SCOPED_TRACE(m.dropdown);
    const std::string options = std::string(m.dropdown) + ".options";
    const std::string upstream = std::string(m.upstream) + ".options";
    Json answer = dash.answer(options, {{upstream, two}})[m.dropdown];
    EXPECT_EQ(answer["options"], two);  // labels and order kept
    EXPECT_EQ(answer["value"], "Glycoform");
    for (const Json& nothing : {Json::array(), Json()}) {
      answer = dash.answer(options, {{upstream, nothing}})[m.dropdown];
      EXPECT_EQ(answer["options"], Json::array());
      EXPECT_TRUE(answer["value"].is_null());
    }
  }
}

// Without a result yet, the run settings the source lists also write keep the page's own values.
TEST(OptionForwarding, WithoutAResultTheSettingsKeepThePagesValues) {
  SmallProject project("options-first");
  Dashboard dash(project.paths);
  const Json one = Json::parse(R"([{"label":"Protein","value":"Protein"}])");
  const Json diff = dash.answer("diff-data-source-dropdown.options",
                                {{"preprocess-source-dropdown.options", one},
                                 {"diff-exp-analysis-methods-dropdown.value", "Wilcoxon(Unpaired)"},
                                 {"diff-fdr-input.value", 0.01},
                                 {"diff-log2fc-input.value", 1.5}});
  EXPECT_EQ(diff["diff-data-source-dropdown"]["value"], "Protein");
  EXPECT_EQ(diff["diff-exp-analysis-methods-dropdown"]["value"], "Wilcoxon(Unpaired)");
  EXPECT_EQ(diff["diff-fdr-input"]["value"], 0.01);
  EXPECT_EQ(diff["diff-log2fc-input"]["value"], 1.5);
  const Json clustering = dash.answer("clustering-source-dropdown.options",
                                      {{"preprocess-source-dropdown.options", one}, {"clustering-number-input.value", 3}});
  EXPECT_EQ(clustering["clustering-number-input"]["value"], 3);
}

}  // namespace
}  // namespace kalvora::servane::testing
