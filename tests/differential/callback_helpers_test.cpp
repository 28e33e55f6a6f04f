/*
 * Tests the small helpers that project callbacks share. They turn input and state ids plus their
 * values into one keyword map, look values up by component id, wrap a single source name in a list
 * and build dropdown options from a list. Two helpers touch the file system: check_path resolves
 * bare names against the global sample folder, and build_module_dir creates one module folder. The
 * folder tests use the TempFolderTest fixture and restore the global sample folder they change.
 */
#include <filesystem>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "callbacks/project/callback_helpers.h"
#include "defaults/defaults.h"
#include "support/temp_folder.h"

namespace kalvora::callbacks {
namespace {

TEST(BuildDefaultKwargs, PairsIdsWithValuesAndLetLaterIdsWin) {
  struct Case {
    std::vector<std::string> inputs, states;
    std::vector<Json> args;
    Json expected;
  };
  // Ids are inputs then states, matched to args in order. Case 1: "b" gets 2 and then 3, and the
  // later 3 wins. Case 2: "c" has no value and is left out. Case 3: surplus values (null, 5) are
  // dropped.
  const std::vector<Case> cases{
      {{"a", "b"}, {"b", "Paths"}, {1, 2, 3, 4}, Json{{"a", 1}, {"b", 3}, {"Paths", 4}}},
      {{"a", "b"}, {"c"}, {1, 2}, Json{{"a", 1}, {"b", 2}}},
      {{"a"}, {}, {Json::array({"x", 2}), nullptr, 5}, Json{{"a", Json::array({"x", 2})}}},
      {{"n"}, {"f"}, {nullptr, 1.5}, Json{{"n", nullptr}, {"f", 1.5}}},
  };
  for (const Case& c : cases) {
    const ComponentValues values = build_default_kwargs(c.inputs, c.states, c.args);
    EXPECT_EQ(values, c.expected);
    // The kind of each value survives: 1.5 stays a float, 1 an integer.
    for (const auto& [key, value] : c.expected.items())
      EXPECT_EQ(values[key].type(), value.type()) << key;
  }
}

TEST(BuildDefaultKwargs, AcceptsDependencyObjects) {
  struct Dep {
    std::string id;
  };
  // Any element type with an id member can stand in for a plain id string.
  const std::vector<Dep> inputs{{"run"}, {"src"}};
  const std::vector<Dep> states{{"Paths"}};
  EXPECT_EQ(build_default_kwargs(inputs, states, {3, "Protein", "OutDir=x"}),
            (Json{{"run", 3}, {"src", "Protein"}, {"Paths", "OutDir=x"}}));
}

TEST(ComponentValues, RequiredValueNamesTheMissingComponent) {
  const ComponentValues values{{"a", 1}};
  EXPECT_EQ(required_value(values, "a"), 1);
  EXPECT_TRUE(value_or_null(values, "b").is_null());
  try {
    required_value(values, "diff-fdr-input");
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    // The message must carry the requested id, so a missing component can be traced.
    EXPECT_NE(std::string(e.what()).find("diff-fdr-input"), std::string::npos);
  }
}

TEST(FixSources, WrapsOnlyASingleText) {
  EXPECT_EQ(fix_sources("Protein"), Json::array({"Protein"}));
  EXPECT_EQ(fix_sources(Json::array({"A", "B"})), Json::array({"A", "B"}));
  // Null passes through unchanged rather than becoming a one-element array.
  EXPECT_TRUE(fix_sources(nullptr).is_null());
}

TEST(BuildDefaultDropdownByList, OffersItemsUnconvertedAndSelectsTheFirst) {
  struct Case {
    Json items;
    Json options;
    Json value;
  };
  // Each item is both label and value, unconverted, so numbers stay numbers. The first item
  // becomes the value, and an empty list selects null.
  const std::vector<Case> cases{
      {Json::array(), Json::array(), nullptr},
      {Json::array({"B", "A"}),
       Json::array({{{"label", "B"}, {"value", "B"}}, {{"label", "A"}, {"value", "A"}}}), "B"},
      {Json::array({3, 1}),
       Json::array({{{"label", 3}, {"value", 3}}, {{"label", 1}, {"value", 1}}}), 3},
  };
  for (const Case& c : cases) {
    const OptionList list = build_default_dropdown_by_list(c.items);
    EXPECT_EQ(list.options, c.options);
    EXPECT_EQ(list.value, c.value);
  }
  // Keys in the order label, value.
  EXPECT_EQ(build_default_dropdown_by_list(Json::array({"B"})).options.dump(),
            R"([{"label":"B","value":"B"}])");
  // Null is not a list of items and is refused.
  EXPECT_THROW(build_default_dropdown_by_list(nullptr), std::invalid_argument);
}

using FolderHelpers = testing::TempFolderTest;

TEST_F(FolderHelpers, CheckPathLooksInTheSampleFolderForBareNames) {
  // The sample folder is global state. It is saved here and restored at the end so later tests see
  // it unchanged.
  const std::string previous = defaults::sample_dir();
  defaults::set_sample_dir(dir_.string());
  testing::write_file(path("meta.tsv"), "x\n");
  // A bare name is looked up in the sample folder, while a full path is checked as given.
  EXPECT_TRUE(check_path("meta.tsv"));
  EXPECT_FALSE(check_path("other.tsv"));
  EXPECT_TRUE(check_path(path("meta.tsv")));
  // Null, an empty string and NaN count as no path and give false. A number is the wrong kind of
  // value and throws.
  EXPECT_FALSE(check_path(nullptr));
  EXPECT_FALSE(check_path(""));
  EXPECT_FALSE(check_path(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_THROW(check_path(3), std::invalid_argument);
  defaults::set_sample_dir(previous);
}

TEST_F(FolderHelpers, BuildModuleDirMakesOneLevel) {
  const std::string made = build_module_dir(dir_.string(), "FeatureClustering");
  // The module folder is created directly under the given folder.
  EXPECT_EQ(made, dir_.string() + "/FeatureClustering");
  EXPECT_TRUE(std::filesystem::is_directory(made));
  testing::write_file(made + "/keep.txt", "x");
  // A second call returns the same path and keeps the folder's contents.
  EXPECT_EQ(build_module_dir(dir_.string(), "FeatureClustering"), made);
  EXPECT_TRUE(std::filesystem::exists(made + "/keep.txt"));
  // Only one level is created: a missing parent folder makes the call throw.
  EXPECT_THROW(build_module_dir(path("absent"), "Module"), std::filesystem::filesystem_error);
}

}  // namespace
}  // namespace kalvora::callbacks
