/*
 * Checks how the page's JSON values are read. text_value gives a single choice's text, or nothing
 * for null, empty text, NaN or a list, while choice_list gives a list with null and empty items
 * dropped. path_exists holds only for text naming something on disk.
 */
#include "servane/json_values.h"

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

namespace kalvora::servane {
namespace {

// Each form the page sends, read as a single choice and as a multi-choice list.
TEST(JsonValues, EachFormThePageSendsMeansOneThing) {
  struct Case {
    Json value;
    std::optional<std::string> text;
    Json list;
  };
  const std::vector<Case> cases{
      {Json(), std::nullopt, Json::array()},
      {Json(""), std::nullopt, Json::array()},
      {Json(std::nan("")), std::nullopt, Json::array()},
      {Json("Protein"), "Protein", Json::array({"Protein"})},
      {Json(2), "2", Json::array({2})},
      {Json(1.5), "1.5", Json::array({1.5})},
      {Json(2.0), "2.0", Json::array({2.0})},
      {Json::array({"A", "", nullptr, "B"}), std::nullopt, Json::array({"A", "B"})},
      {Json::array(), std::nullopt, Json::array()},
  };
  // A whole number reads as "2" while 2.0 keeps its decimal as "2.0", so the two read differently.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(text_value(c.value), c.text);
    EXPECT_EQ(choice_list(c.value), c.list);
  }
}

TEST(JsonValues, OnlyTextNamingSomethingOnDiskExists) {
  const std::string here = std::filesystem::temp_directory_path().string();
  EXPECT_TRUE(path_exists(Json(here)));
  // A list holding an existing path counts as not existing, as does a number.
  for (const Json& nothing : {Json(), Json(""), Json(here + "/no-such-file-here"), Json::array({here}), Json(3)})
    EXPECT_FALSE(path_exists(nothing)) << nothing;
  EXPECT_FALSE(path_exists(std::optional<std::string>()));
}

}  // namespace
}  // namespace kalvora::servane
