#pragma once
// The forms a page value takes on its way in: a dropdown reset to null, a cleared control
// sending "", a number input sending text until edited, a multi-choice dropdown sending one
// text or a list. Handlers read their values through these so each form means one thing.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace kalvora::servane {

using Json = nlohmann::ordered_json;

// Null, the empty text or a NaN number: nothing chosen.
bool blank(const Json& value);

// The chosen value as text (numbers as Python prints them); nothing for a blank value or a list.
std::optional<std::string> text_value(const Json& value);

// A multi-choice value as a list of the chosen items: blank gives [], one text gives [text].
Json choice_list(const Json& value);

// Whether a page value names something on disk; null, "" and anything but text do not.
bool path_exists(const Json& path);
bool path_exists(const std::optional<std::string>& path);

}  // namespace kalvora::servane
