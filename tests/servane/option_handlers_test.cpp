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

}  // namespace
}  // namespace kalvora::servane::testing
