/*
 * Tests the survival module's text helpers. list2str joins cells as four-decimal numbers, as
 * True/False flags or as their plain text; str2arr splits a text at every match of a regular
 * expression and converts each piece; info prints one fixed line.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "errors/errors.h"
#include "survival/survival.h"
#include "tables.h"

namespace kalvora::survival {
namespace {

using testing::text;

TEST(List2Str, JoinsByMode) {
  struct Case {
    const char* name;
    std::vector<Cell> items;
    const char* mode;
    const char* sep;
    const char* expected;
  };
  // In num mode a missing cell prints as nan; bool mode tests value > 0; mode names are case
  // sensitive, so "Num" falls back to plain text.
  const std::vector<Case> cases{
      {"num: four decimals", {1.5, std::int64_t{2}, -0.1}, "num", ",", "1.5000,2.0000,-0.1000"},
      {"num: rounded from the exact double", {0.00005, 2.0 / 3}, "num", ",", "0.0001,0.6667"},
      {"num: missing", {Cell{}, 1.0}, "num", ",", "nan,1.0000"},
      {"bool: booleans", {true, false}, "bool", ",", "True,False"},
      {"bool: greater than zero", {std::int64_t{2}, std::int64_t{0}, std::int64_t{-1}, 0.5}, "bool", ",",
       "True,False,False,True"},
      {"default: texts", {text("S1"), text("S 2")}, "", ",", "S1,S 2"},
      {"default: text forms of numbers", {std::int64_t{7}, 2.0, true}, "", ",", "7,2.0,True"},
      {"unknown mode is the default", {text("a"), text("b")}, "Num", ";", "a;b"},
      {"longer separator", {text("a"), text("b")}, "", " | ", "a | b"},
      {"empty list", {}, "num", ",", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list2str(std::span<const Cell>(c.items), c.mode, c.sep), c.expected) << c.name;
  }
  EXPECT_EQ(list2str(std::vector<double>{1.5, 2}, "num"), "1.5000,2.0000");
  EXPECT_EQ(list2str(std::vector<bool>{true, false}, "bool"), "True,False");
  EXPECT_EQ(list2str(std::vector<std::string>{"x", "y"}), "x,y");
}

TEST(List2Str, TextsCannotBeNumbers) {
  // A text cell is never converted in num or bool mode, even when it reads as a number.
  const std::vector<Cell> items{text("1.5")};
  EXPECT_THROW(list2str(std::span<const Cell>(items), "num"), std::invalid_argument);
  EXPECT_THROW(list2str(std::span<const Cell>(items), "bool"), std::invalid_argument);
}

TEST(Str2Arr, SplitsAtEveryMatchOfThePattern) {
  struct Case {
    const char* text;
    const char* sep;
    std::vector<std::string> pieces;
  };
  // The separator is a regular expression, not a literal, so "." matches every character and, like
  // an empty pattern, can yield empty pieces at both ends.
  const std::vector<Case> cases{
      {"a,b,c", ",", {"a", "b", "c"}},
      {"a;b,c", "[;,]", {"a", "b", "c"}},
      {"a,,b", ",", {"a", "", "b"}},
      {" a , b", ",", {" a ", " b"}},
      {"a1b22c", "\\d+", {"a", "b", "c"}},
      {"a.b", ".", {"", "", "", ""}},  // a pattern: any character
      {"a.b", "\\.", {"a", "b"}},
      {"", ",", {""}},
      {"a,b", ",*", {"", "a", "", "b", ""}},  // empty matches split as Python's re.split does
      {"ab", "", {"", "a", "b", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str2arr<std::string>(c.text, c.sep), c.pieces) << '"' << c.text << "\" at /" << c.sep << '/';
  }
}

TEST(Str2Arr, ReadsNumbersAndFlags) {
  // The default separator splits this text at its commas; pieces may carry surrounding spaces, a
  // sign, an exponent or a trailing point.
  EXPECT_EQ(str2arr("1.5000,2.0000"), (std::vector<double>{1.5, 2.0}));
  EXPECT_EQ(str2arr(" 1e-3,+2,-0.5 ,7.", ","), (std::vector<double>{0.001, 2.0, -0.5, 7.0}));
  EXPECT_EQ(str2arr("1;2,3", "[;,]"), (std::vector<double>{1, 2, 3}));
  const auto specials = str2arr("nan,-inf,Infinity");
  EXPECT_TRUE(std::isnan(specials[0]));
  EXPECT_EQ(specials[1], -INFINITY);
  EXPECT_EQ(specials[2], INFINITY);
  // A flag is true only for the exact text True; "true", " True" and "TRUE" read as false rather
  // than as errors.
  EXPECT_EQ(str2arr<bool>("True,False,true, True,TRUE,True"),
            (std::vector<bool>{true, false, false, false, false, true}));
  // An empty piece, trailing letters, hex, nan with a payload and a doubled sign each throw
  // DataError, whereas an invalid pattern throws InputError.
  for (const char* bad : {"1,,2", "", "1,x", "1,2e", "1,0x10", "1,nan(1)", "1,++2"}) {
    EXPECT_THROW(str2arr(bad), DataError) << bad;
  }
  EXPECT_THROW(str2arr("1,2", "[,"), InputError);
}

TEST(Info, PrintsItsOneLine) {
  ::testing::internal::CaptureStdout();
  info();
  // The captured output must match exactly, trailing newline included.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Survival analysis using lifelines pacakge\n");
}

}  // namespace
}  // namespace kalvora::survival
