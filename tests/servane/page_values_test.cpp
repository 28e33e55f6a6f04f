/*
 * Checks how PageValues reads a callback's arguments: a single choice or a list of choices,
 * numbers within Bounds, whole counts, flags and button presses. A helper builds CallbackArgs with
 * one value under one input, and each test reads it back through a PageValues method. Bad input
 * throws InputError, whose message names the control by the caption the page shows, or by its id
 * when there is none. Values of any size reach a message only as a short excerpt that states their
 * length.
 */
#include "servane/page_values.h"

#include <cmath>
#include <functional>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/project/project.h"
#include "errors/errors.h"

namespace kalvora::servane {
namespace {

// A call carrying one input, "<id>.value", holding `value`.
web::CallbackArgs call_with(const Json& value, std::vector<std::string> changed = {}, const std::string& id = "control") {
  web::CallbackArgs args;
  args.values = {value};
  args.inputs = {web::Input(id, "value")};
  // pressed() is checked against these ids; an empty list means no control changed.
  args.changed_prop_ids = std::move(changed);
  return args;
}

// Each form the page sends, read as a single choice and as a multi-choice list.
TEST(PageValues, EachFormThePageSendsMeansOneThing) {
  struct Case {
    Json value;
    std::optional<std::string> choice;
    std::vector<std::string> choices;
  };
  // Null, the empty string and NaN all mean nothing was chosen. Numbers become text in the form
  // they were sent, so the integer 2 reads as "2" and the float 2.0 as "2.0". Lists drop their
  // empty and null entries.
  const std::vector<Case> cases{
      {Json(), std::nullopt, {}},
      {Json(""), std::nullopt, {}},
      {Json(std::nan("")), std::nullopt, {}},
      {Json("Protein"), "Protein", {"Protein"}},
      {Json(2), "2", {"2"}},
      {Json(1.5), "1.5", {"1.5"}},
      {Json(2.0), "2.0", {"2.0"}},
      {Json::array({"A", "", nullptr, "B"}), std::nullopt, {"A", "B"}},
      {Json::array(), std::nullopt, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const auto args = call_with(c.value);
    const PageValues page(args);
    // A non-empty list read as one choice throws, while an empty list reads as no choice.
    if (c.value.is_array() && !c.value.empty()) EXPECT_THROW(page.choice("control"), InputError);
    else EXPECT_EQ(page.choice("control"), c.choice);
    EXPECT_EQ(page.choices("control"), c.choices);
  }
}

// Numbers typed or still text, checked against their range; every message names the control as
// the page shows it.
TEST(PageValues, NumbersAreCheckedAndErrorsNameTheControl) {
  // Read from the texts below, the fields are lower bound, lower open, upper bound, upper open;
  // this one is (0, 1], so 0 is refused and 1 accepted.
  const Bounds fdr{0, true, 1, false};
  struct Case {
    Json value;
    std::optional<double> number;
    bool whole;
    const char* said;  // the error, when there is one
  };
  // Text is parsed like a typed number, and an integer such as 1 is marked whole. A blank value is
  // no number and no error. Values out of range, text that is not a number and a list all throw;
  // the list is quoted as its JSON dump, [1].
  const std::vector<Case> cases{
      {Json(0.05), 0.05, false, nullptr},
      {Json("0.05"), 0.05, false, nullptr},
      {Json(1), 1, true, nullptr},
      {Json(""), std::nullopt, false, nullptr},
      {Json(0), std::nullopt, false, "The FDR threshold must lie in (0, 1], not 0."},
      {Json("5"), std::nullopt, false, "must lie in (0, 1], not 5."},
      {Json("abc"), std::nullopt, false, "The FDR threshold must be a number, not 'abc'."},
      {Json::array({1}), std::nullopt, false, "must be a number, not [1]."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const auto args = call_with(c.value, {}, "diff-fdr-input");
    const PageValues page(args);
    // Only part of each message is matched, so these cases check the wording of the fault and not
    // the whole sentence.
    if (c.said) {
      try {
        page.number("diff-fdr-input", "the FDR threshold", fdr);
        ADD_FAILURE() << "accepted";
      } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
      }
      continue;
    }
    const auto got = page.number("diff-fdr-input", "the FDR threshold", fdr);
    ASSERT_EQ(got.has_value(), c.number.has_value());
    if (got) {
      EXPECT_EQ(got->value, *c.number);
      EXPECT_EQ(got->whole, c.whole);
    }
  }
  // The required_ readers turn the blank value, which number and choice return as nullopt, into an
  // error.
  const auto blank = call_with(Json(""));
  EXPECT_THROW(PageValues(blank).required_number("control", "the FDR threshold", fdr), InputError);
  EXPECT_THROW(PageValues(blank).required_choice("control", "a phenotype"), InputError);
  // count needs a whole number within the bounds given, here 2 to 10: 2.5 is refused and 4 is
  // returned.
  const auto half = call_with(Json(2.5));
  EXPECT_THROW(PageValues(half).count("control", "the cluster number", 2, 10), InputError);
  EXPECT_EQ(PageValues(call_with(Json(4))).count("control", "the cluster number", 2, 10), 4);

  // A label the noun phrase does not say is cited; a component the page does not caption keeps its id.
  const struct {
    std::function<void()> read;
    const char* said;
  } named[] = {
      {[] { PageValues(call_with(Json(2.5), {}, "clustering-number-input")).count("clustering-number-input", "the number of clusters", 1, 9); },
       "The number of clusters (\"Select Cluster Number\") must be a whole number, not 2.5."},
      {[] { PageValues(call_with(Json(), {}, "target-groups-dropdown")).required_choice("target-groups-dropdown", "a target group"); },
       "Choose a target group (\"Select target group\")."},
      {[] { PageValues(call_with(Json::array({"A", "B"}), {}, "phenotype-dropdown")).choice("phenotype-dropdown"); },
       "Choose one value in \"Select phenotype\", not a list."},
      {[] { PageValues(call_with(Json(""))).required_number("control", "the FDR threshold", Bounds{0, true, 1, false}); },
       "Enter the FDR threshold (\"control\")."},
      {[] { PageValues(call_with(Json(0), {}, "clustering-number-input")).count("clustering-number-input", "the number of clusters", 1); },
       "The number of clusters (\"Select Cluster Number\") must be at least 1, not 0."},
      {[] { PageValues(call_with(Json(1e19), {}, "clustering-number-input")).count("clustering-number-input", "the number of clusters", 1); },
       "The number of clusters (\"Select Cluster Number\") must be at most 9223372036854775807, not 1e+19."},
  };
  for (const auto& n : named) {
    try {
      n.read();
      ADD_FAILURE() << "accepted: " << n.said;
    } catch (const InputError& e) {
      EXPECT_STREQ(e.what(), n.said);
    }
  }
}

// A side that runs to infinity is not said; the finite end is, in words.
TEST(PageValues, BoundsAreSaidAsAUserReadsThem) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const struct {
    Bounds bounds;
    const char* said;
  } cases[] = {
      {{0, true, 1, false}, "lie in (0, 1]"},
      {{0, false, 100, false}, "lie in [0, 100]"},
      {{0, true, inf, true}, "be greater than 0"},
      {{1, false, inf, false}, "be at least 1"},
      {{-inf, true, 0.5, true}, "be less than 0.5"},
      {{-inf, false, 2, false}, "be at most 2"},
  };
  // An infinite side is left unsaid. An open finite side reads "greater than" or "less than", and
  // a closed one reads "at least" or "at most".
  for (const auto& c : cases) EXPECT_EQ(c.bounds.text(), c.said);
  // A value of -1 against (0, inf) gives the one-sided wording inside a full sentence that starts
  // with the capitalised noun phrase.
  const auto args = call_with(Json(-1), {}, "diff-log2fc-input");
  try {
    PageValues(args).number("diff-log2fc-input", "the fold change", Bounds{0, true, inf, true});
    ADD_FAILURE() << "accepted";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "The fold change must be greater than 0, not -1.");
  }
}

TEST(PageValues, PressesFlagsAndTheLaterOfTwoValues) {
  web::CallbackArgs args;
  // Values come in the order of inputs and then states: the options list, the click count 3, and
  // the state "chosen".
  args.values = {Json::array({"a"}), Json(3), Json("chosen")};
  args.inputs = {web::Input("list", "options"), web::Input("button", "n_clicks")};
  args.states = {web::State("list", "value")};
  args.changed_prop_ids = {"button.n_clicks"};
  const PageValues page(args);
  // Only "button" is in changed_prop_ids, so it alone counts as pressed; a click count alone does
  // not make a press.
  EXPECT_TRUE(page.pressed("button"));
  EXPECT_FALSE(page.pressed("list"));
  EXPECT_EQ(page.choice("list"), "chosen");  // the state after the input of the same id
  // An id with no value reads as null instead of throwing.
  EXPECT_TRUE(page.raw("absent").is_null());
  // A flag is set by a non-empty list, as a checklist sends it, and cleared by an empty one.
  EXPECT_TRUE(PageValues(call_with(Json::array({"CP"}))).flag("control"));
  EXPECT_FALSE(PageValues(call_with(Json::array())).flag("control"));
}

// A page value may be of any size: wherever one reaches a message, the message quotes its
// beginning and says how long it is, and is no longer for it.
TEST(PageValues, AValueOfAnySizeReachesAMessageAsAnExcerpt) {
  // 1 << 20 is 1048576, so every value below is over a megabyte, or in the case of the list a long
  // JSON dump.
  const std::string zeros(1 << 20, '0');
  Json list = Json::array();
  for (int i = 0; i < 100000; ++i) list.push_back(fmt::format("item{}", i));
  const Bounds fdr{0, true, 1, false};
  // A project built from tab-separated "key=path" text whose output folder does not exist; the two
  // project cases need only its source names and the folder's path.
  const callbacks::Project project("OutDir=/nonexistent\tProtein=protein.txt");
  struct Place {
    const char* what;
    Json value;
    std::function<void(const PageValues&)> read;
  };
  // Each place is one route by which a page value ends up in an InputError: a number reader, a
  // count reader, a message the caller composes from open_count's typed text, text read from a
  // store, and project lookups that quote the value.
  const std::vector<Place> places{
      {"a number that is no number", Json(std::string(1 << 20, 'v')),
       [&](const PageValues& page) { page.number("control", "the FDR threshold", fdr); }},
      {"a number outside its bounds, sent as text", Json(zeros + "5"),
       [&](const PageValues& page) { page.number("control", "the FDR threshold", fdr); }},
      {"a number that is not whole", Json("2.5" + zeros),
       [](const PageValues& page) { page.count("control", "the cluster number", 1, 9); }},
      {"a count too large for the program", Json(zeros + "1e30"),
       [](const PageValues& page) { page.count("control", "the cluster number", 1); }},
      {"the count typed, told back by the caller", Json(zeros + "7"),
       [](const PageValues& page) { throw InputError("at most 3, not " + page.open_count("control", "it", 1).typed); }},
      {"a store holding no text", list, [](const PageValues& page) { page.text("control"); }},
      {"a source the project has not, named by a later message", Json(std::string(1 << 20, 's')),
       [&](const PageValues& page) { project.source(*page.choice("control"), "Select data source"); }},
      {"a result outside the output folder", Json("/elsewhere/" + std::string(1 << 20, 'r')),
       [&](const PageValues& page) { project.stored_result(page.text("control")); }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    const auto args = call_with(place.value);
    try {
      place.read(PageValues(args));
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      const std::string message = e.what();
      // 300 bytes is far below the value's size, so the message must hold an excerpt and not the
      // value itself.
      EXPECT_LT(message.size(), 300u) << message.substr(0, 300);
      // A string is measured by its own bytes without quotes, and anything else by its JSON dump.
      // For the 100000-item list that is the full dumped array.
      const std::size_t length = place.value.is_string() ? place.value.get_ref<const std::string&>().size()
                                                         : place.value.dump().size();
      EXPECT_NE(message.find(fmt::format("... ({} bytes)", length)), std::string::npos) << message.substr(0, 200);
    }
  }
}

}  // namespace
}  // namespace kalvora::servane
