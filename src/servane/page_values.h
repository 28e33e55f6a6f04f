#pragma once
// The one reader of the values a callback receives from the page. A value takes several forms
// on its way in (a dropdown reset to null, a cleared control sending "", a number input sending
// text until edited, a multi-choice dropdown sending one text or a list); here each form means
// one thing, and every value the user got wrong is an InputError naming its control by its label
// on the page (layout/control_labels.h), raised before any work starts. Handlers read their
// values only through this class.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/project/number.h"
#include "web/dash/dash.h"

namespace kalvora::servane {

using Json = web::Json;
using callbacks::Number;

// An interval a number must lie in; an infinite end leaves that side open.
struct Bounds {
  double low;
  bool low_open;
  double high;
  bool high_open;
  bool holds(double value) const;
  // What a number must do, as a message says it after "must": "lie in (0, 1]", "be greater
  // than 0", "be at least 1".
  std::string text() const;
};

// `what` names a control's value as a noun phrase for messages: "a target group", "the FDR
// threshold".
class PageValues {
 public:
  // Values keyed by component id, inputs then states; where one id stands twice (its options
  // as an input, its value as a state) the later one wins.
  explicit PageValues(const web::CallbackArgs& args);

  // Whether a press of the button (its click count changing) triggered the call.
  bool pressed(std::string_view button) const;
  // Whether the call was triggered, and by nothing but these ("id.property" each). A page's first
  // call never is: it names nothing, or every input that callbacks filled before it.
  bool triggered_only_by(const std::vector<std::string>& id_props) const;
  // The value as sent; null when the callback does not carry the control.
  const Json& raw(std::string_view id) const;

  // Whether the control holds no choice, or still the value the page starts it with: the
  // callback that fills it has not answered yet (the page waits, before it calls a callback,
  // for the callbacks feeding the call's inputs, not for those feeding its states).
  bool unset(std::string_view id) const;
  // One choice as text (numbers as Python prints them); nothing when blank. A list where one
  // choice is expected is an InputError.
  std::optional<std::string> choice(std::string_view id) const;
  // The same when the choice is needed: blank is an InputError asking for `what`.
  std::string required_choice(std::string_view id, std::string_view what) const;
  // `chosen` (a choice for the control `id` made elsewhere) when there is one; otherwise the
  // InputError required_choice() raises for a blank `id`.
  static std::string required(const std::optional<std::string>& chosen, std::string_view id, std::string_view what);
  // A multi-choice value as texts: blank gives none, one text gives one, blanks in a list drop.
  std::vector<std::string> choices(std::string_view id) const;
  // A number typed or chosen (a JSON number, or text that reads whole as one); nothing when
  // blank; InputError when it is not a number or lies outside `bounds`.
  std::optional<Number> number(std::string_view id, std::string_view what, const Bounds& bounds) const;
  // The same when the number is needed.
  Number required_number(std::string_view id, std::string_view what, const Bounds& bounds) const;
  // A whole number of at least `low`, and at most `high` when given; InputError otherwise
  // (blank included).
  std::int64_t count(std::string_view id, std::string_view what, std::int64_t low,
                     std::optional<std::int64_t> high = std::nullopt) const;
  // A whole number of at least `low` whose upper bound is the caller's to say (the features
  // left to cluster): one too large for the program (1e+20) is held as the largest int64, which
  // that bound refuses, naming the number by `typed`, what the page sent (its beginning, when it
  // is long). InputError as count() otherwise.
  struct Count {
    std::int64_t value;
    std::string typed;
  };
  Count open_count(std::string_view id, std::string_view what, std::int64_t low) const;
  // A checklist or boolean value: true when ticked.
  bool flag(std::string_view id) const;
  // Text held by a store (a result path): nothing when blank.
  std::optional<std::string> text(std::string_view id) const;
  // What the user has typed into a dropdown's search box (its search_value); nothing when blank
  // or when the callback does not carry it.
  std::optional<std::string> typed(std::string_view dropdown) const;

 private:
  // required_number() of a whole number.
  Number whole_number(std::string_view id, std::string_view what, const Bounds& bounds) const;

  std::vector<std::pair<std::string, const Json*>> values_;
  const web::CallbackArgs& args_;
};

// Null, the empty text, a NaN number or an empty list: nothing chosen.
bool blank(const Json& value);

}  // namespace kalvora::servane
