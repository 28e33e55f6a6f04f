#pragma once
// Dropdown contents as the page receives them, and the values the page sends back.

#include <string>

#include <nlohmann/json.hpp>

#include "table/table.h"

namespace kalvora::callbacks {

using Json = nlohmann::ordered_json;

// The options of a dropdown ([{"label", "value"}, ...]) and the value to select: null when
// there is nothing to select (a list, possibly empty, for a multi-value dropdown).
struct OptionList {
  Json options = Json::array();
  Json value = nullptr;
};

// {"label": value, "value": value}.
Json option_of(const Json& value);

// The text Python's str() gives for a value sent by the page: a string as is, null "None",
// numbers as Python prints them, booleans "True"/"False".
std::string py_str_value(const Json& value);

// A table cell as the page sees it: numbers stay numbers, text stays text, a missing cell is
// the text "NA" (the system's word for a missing setting or phenotype value).
Json cell_json(const Cell& cell);

// A page value as a table cell: null is missing; texts, numbers and booleans keep their kind.
Cell json_cell(const Json& value);

}  // namespace kalvora::callbacks
