// A dropdown over thousands of names offers a page of them, searched as the user types.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "servane/searched_options.h"

namespace kalvora::servane {
namespace {

std::vector<std::string> values_of(const web::Json& options) {
  std::vector<std::string> out;
  for (const auto& option : options) {
    EXPECT_EQ(option["label"], option["value"]);
    out.push_back(option["value"]);
  }
  return out;
}

TEST(SearchedOptions, APageOfMatchesWithTheChoiceAlwaysAmongThem) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back(fmt::format("G{:04}", i));
  using Opt = std::optional<std::string>;

  const auto first = values_of(searched_options(names, std::nullopt, Opt("G0000")));
  ASSERT_EQ(first.size(), listed_options);
  EXPECT_EQ(first.front(), "G0000");
  EXPECT_EQ(first.back(), "G0099");
  // A choice beyond the page leads it, in place of the last.
  const auto chosen = values_of(searched_options(names, std::nullopt, Opt("G4321")));
  ASSERT_EQ(chosen.size(), listed_options);
  EXPECT_EQ(chosen.front(), "G4321");
  EXPECT_EQ(chosen[1], "G0000");
  // Any case, anywhere in the name; a choice that is no name is not offered.
  EXPECT_EQ(values_of(searched_options(names, Opt("g432"), Opt("nothing"))).size(), 10u);  // G4320 to G4329
  EXPECT_EQ(values_of(searched_options(names, Opt("432"), std::nullopt)),
            (std::vector<std::string>{"G0432", "G1432", "G2432", "G3432", "G4320", "G4321", "G4322", "G4323",
                                      "G4324", "G4325", "G4326", "G4327", "G4328", "G4329", "G4432"}));
  EXPECT_TRUE(searched_options(names, Opt("x"), std::nullopt).empty());
}

}  // namespace
}  // namespace kalvora::servane
