/*
 * Reads a callback's page values into plain forms and turns each wrong one into an InputError that
 * names its control. The constructor indexes the values of the inputs and states by component id,
 * and args_ keeps a reference to the callback arguments, so a PageValues must not outlive them.
 * raw() is the one lookup every reader goes through, and an id the callback does not carry reads
 * as null. The number readers build on each other: number() parses and checks bounds,
 * required_number() refuses blank, whole_number() refuses fractions, and count() and open_count()
 * turn the result into int64.
 */
#include "servane/page_values.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "callbacks/project/option_list.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "layout/initial_values.h"

namespace kalvora::servane {

namespace {

// raw() returns this for ids the callback does not carry, so it can hand out a reference in every
// case.
const Json null_value;

// A value as a message quotes it: only its beginning when it is long (a page value may be of any
// size, and a message goes back to the page and into the log).
std::string shown(const Json& value) {
  return value.is_string() ? fmt::format("'{}'", text_excerpt(value.get_ref<const std::string&>()))
                           : web::json_excerpt(value);
}

// A number as a message says it, as Python prints it, cut as shown() cuts.
std::string said(const Json& value) { return text_excerpt(callbacks::py_str_value(value)); }

// Python's float() of a page value: a JSON number, or text that reads whole as a number.
std::optional<Number> number_of(const Json& value) {
  // Integers are marked whole. For example, 3 gives {3.0, true}, while 3.0 sent as a JSON float
  // gives {3.0, false}.
  if (value.is_number_integer() || value.is_number_unsigned()) return Number{value.get<double>(), true};
  if (value.is_number_float()) return Number{value.get<double>(), false};
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  Number number;
  // from_chars must consume the whole text. "12abc" stops at 'a' and is refused, and so are "" and
  // a leading space or plus sign.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number.value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Wholeness is judged from the text: "12" is whole, while "1.5", "1e3", "nan" and "inf" are not.
  number.whole = text.find_first_of(".eEnN") == std::string::npos;
  return number;
}

// "the FDR threshold" at the start of a sentence.
std::string capital(std::string_view what) {
  std::string text(what);
  // Only an ASCII lowercase first letter is raised: "the FDR threshold" becomes "The FDR
  // threshold".
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// `what` naming its control as the page shows it, unless `what` already says it: "the FDR
// threshold", "a target group ("Select target group")".
std::string named(std::string_view what, std::string_view id) {
  const std::string label = layout::control_label(id);
  const auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  // The check ignores case and looks for the label anywhere inside `what`. An empty label is found
  // at position 0, so `what` comes back unchanged.
  if (lower(what).find(lower(label)) != std::string::npos) return std::string(what);
  return fmt::format("{} ({})", what, layout::quoted_label(id));
}

// fmt's default formatting gives the shortest text that reads back the same value: 0.05 prints as
// "0.05" and 100.0 as "100".
std::string bound_text(double v) { return fmt::format("{}", v); }

}  // namespace

bool Bounds::holds(double value) const {
  // Open ends compare strictly, so Bounds{0, true, 1, false} holds 1 but not 0. NaN fails both
  // comparisons and is never held.
  const bool above = low_open ? value > low : value >= low;
  const bool below = high_open ? value < high : value <= high;
  return above && below;
}

std::string Bounds::text() const {
  // An end at infinity is no end a user would type against: only the other one is said.
  if (std::isinf(high)) return fmt::format("be {} {}", low_open ? "greater than" : "at least", bound_text(low));
  if (std::isinf(low)) return fmt::format("be {} {}", high_open ? "less than" : "at most", bound_text(high));
  // For example, Bounds{0, true, 1, false} says "lie in (0, 1]".
  return fmt::format("lie in {}{}, {}{}", low_open ? "(" : "[", bound_text(low), bound_text(high),
                     high_open ? ")" : "]");
}

bool blank(const Json& value) {
  // Zero, false, non-empty text, non-empty lists and any object all count as given values. Only a
  // JSON float can be NaN here.
  if (value.is_null()) return true;
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  if (value.is_number_float()) return std::isnan(value.get<double>());
  return value.is_array() && value.empty();
}

PageValues::PageValues(const web::CallbackArgs& args) : args_(args) {
  // The search is linear over the ids seen so far. A later value for the same id replaces the
  // earlier one in place, so each id keeps the position where it first appeared.
  auto keep = [&](const web::Dependency& dep, const Json& value) {
    for (auto& [id, slot] : values_)
      if (id == dep.id) {
        slot = &value;
        return;
      }
    values_.emplace_back(dep.id, &value);
  };
  for (std::size_t i = 0; i < args.inputs.size(); ++i) keep(args.inputs[i], args.input(i));
  for (std::size_t i = 0; i < args.states.size(); ++i) keep(args.states[i], args.state(i));
}

bool PageValues::pressed(std::string_view button) const {
  // For example, pressed("preprocess-button") asks whether "preprocess-button.n_clicks" triggered
  // the call.
  return args_.triggered_by(std::string(button) + ".n_clicks");
}

bool PageValues::triggered_only_by(const std::vector<std::string>& id_props) const {
  const auto& changed = args_.changed_prop_ids;
  // all_of over an empty list would be true, so the emptiness test is what makes an untriggered
  // call count as false.
  return !changed.empty() && std::all_of(changed.begin(), changed.end(), [&](const std::string& id_prop) {
    return std::find(id_props.begin(), id_props.end(), id_prop) != id_props.end();
  });
}

const Json& PageValues::raw(std::string_view id) const {
  for (const auto& [name, value] : values_)
    if (name == id) return *value;
  return null_value;
}

bool PageValues::unset(std::string_view id) const {
  const Json& value = raw(id);
  // Any value equal to the layout's starting value for this id counts as unset, whatever kind of
  // value it is.
  return blank(value) || value == layout::initial_value(id);
}

std::optional<std::string> PageValues::choice(std::string_view id) const {
  const Json& value = raw(id);
  if (blank(value)) return std::nullopt;
  // An object is refused with the same message as a list.
  if (value.is_array() || value.is_object())
    throw InputError(fmt::format("Choose one value in {}, not a list.", layout::quoted_label(id)));
  // Numbers become text as Python's str() prints them.
  return callbacks::py_str_value(value);
}

std::string PageValues::required_choice(std::string_view id, std::string_view what) const {
  return required(choice(id), id, what);
}

std::string PageValues::required(const std::optional<std::string>& chosen, std::string_view id, std::string_view what) {
  // This is static so a caller holding a choice it found elsewhere raises the same message that
  // required_choice() would.
  if (!chosen) throw InputError(fmt::format("Choose {}.", named(what, id)));
  return *chosen;
}

std::vector<std::string> PageValues::choices(std::string_view id) const {
  const Json& value = raw(id);
  std::vector<std::string> out;
  if (blank(value)) return out;
  // A single value that is not a list becomes a one-item list.
  if (!value.is_array()) return {callbacks::py_str_value(value)};
  for (const Json& item : value) {
    if (item.is_array() || item.is_object()) throw InputError(fmt::format("{} holds a list inside its list.", layout::quoted_label(id)));
    // Blank items are dropped, so ["a", "", null] gives {"a"}. A nested list or object anywhere in
    // the list is refused outright.
    if (!blank(item)) out.push_back(callbacks::py_str_value(item));
  }
  return out;
}

std::optional<Number> PageValues::number(std::string_view id, std::string_view what, const Bounds& bounds) const {
  const Json& value = raw(id);
  if (blank(value)) return std::nullopt;
  const auto number = number_of(value);
  // NaN can arrive here from the text "nan": blank() only recognises NaN in JSON floats, so that
  // text passes the blank check and is refused here as not a number.
  if (!number || std::isnan(number->value))
    throw InputError(fmt::format("{} must be a number, not {}.", capital(named(what, id)), shown(value)));
  // The value is quoted as Python prints it. For example, 1.5 against Bounds{0, true, 1, false}
  // gives "... must lie in (0, 1], not 1.5."
  if (!bounds.holds(number->value))
    throw InputError(fmt::format("{} must {}, not {}.", capital(named(what, id)), bounds.text(), said(value)));
  return number;
}

Number PageValues::required_number(std::string_view id, std::string_view what, const Bounds& bounds) const {
  auto given = number(id, what, bounds);
  // number() returns nothing only for a blank value, so this message asks for a value rather than
  // correcting one.
  if (!given) throw InputError(fmt::format("Enter {}.", named(what, id)));
  return *given;
}

Number PageValues::whole_number(std::string_view id, std::string_view what, const Bounds& bounds) const {
  const Number n = required_number(id, what, bounds);
  // The check uses the value, not Number::whole, so "2.0" and 2.0 pass as 2 while 2.5 fails.
  if (n.value != std::floor(n.value))
    throw InputError(fmt::format("{} must be a whole number, not {}.", capital(named(what, id)), said(raw(id))));
  return n;
}

std::int64_t PageValues::count(std::string_view id, std::string_view what, std::int64_t low,
                                std::optional<std::int64_t> high) const {
  // Without `high` the range has no upper end, so Bounds::text() says only "be at least low".
  const double top = high ? double(*high) : std::numeric_limits<double>::infinity();
  const Number n = whole_number(id, what, Bounds{double(low), false, top, false});
  // 2^63 and beyond is no count a program can hold.
  if (n.value >= 0x1p63)
    throw InputError(fmt::format("{} must be at most {}, not {}.", capital(named(what, id)),
                                 std::numeric_limits<std::int64_t>::max(), said(raw(id))));
  // Values of 2^63 or more were refused above, and `low` bounds the bottom, so the cast stays in
  // range.
  return static_cast<std::int64_t>(n.value);
}

PageValues::Count PageValues::open_count(std::string_view id, std::string_view what, std::int64_t low) const {
  // No upper bound is checked here. A value too large for int64, such as 1e20, is clamped to the
  // int64 maximum, which the caller's own bound then refuses.
  const Number n = whole_number(id, what, Bounds{double(low), false, std::numeric_limits<double>::infinity(), false});
  const std::int64_t value =
      n.value >= 0x1p63 ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(n.value);
  // `typed` keeps the text the page sent, so the caller's message can quote "1e+20" rather than
  // the clamped maximum.
  return {value, said(raw(id))};
}

bool PageValues::flag(std::string_view id) const {
  const Json& value = raw(id);
  // A checklist is a list and counts as ticked when it holds any item. Anything else, including
  // null for a control the callback does not carry, reads as false.
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_array()) return !value.empty();
  return false;
}

std::optional<std::string> PageValues::text(std::string_view id) const {
  const Json& value = raw(id);
  if (blank(value)) return std::nullopt;
  // Unlike the other readers, this message names the control by its id rather than by its label.
  if (!value.is_string()) throw InputError(fmt::format("{} must hold text, not {}.", id, web::json_excerpt(value)));
  return value.get<std::string>();
}

std::optional<std::string> PageValues::typed(std::string_view dropdown) const {
  // Only inputs are searched, and only their search_value property, so the dropdown's value under
  // the same id is never taken for typed text.
  for (std::size_t i = 0; i < args_.inputs.size(); ++i) {
    const web::Dependency& dep = args_.inputs[i];
    const Json& value = args_.input(i);
    if (dep.id == dropdown && dep.property == "search_value" && value.is_string() && !blank(value))
      return value.get<std::string>();
  }
  return std::nullopt;
}

}  // namespace kalvora::servane
