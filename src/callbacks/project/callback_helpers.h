#pragma once
// Small conversions every handler and analysis shares: the component-value map, source lists,
// dropdown option lists and two folder helpers.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "callbacks/project/option_list.h"

namespace kalvora::callbacks {

// Component id -> the value the page sent, kept as JSON so each value keeps its kind (text,
// int, float, list, null). A JSON object; insertion order is kept.
using ComponentValues = nlohmann::ordered_json;

// The ids of the inputs then the states, paired with `args` position by position (pairing
// stops at the shorter side); a later id replaces an earlier one's value (a State listed after
// an Input of the same component wins).
ComponentValues build_default_kwargs(const std::vector<std::string>& input_ids,
                                     const std::vector<std::string>& state_ids,
                                     const std::vector<Json>& args);
// Same, for any dependency type with an `id` member (web::Dependency).
template <typename Dependencies>
ComponentValues build_default_kwargs(const Dependencies& inputs, const Dependencies& states,
                                     const std::vector<Json>& args) {
  std::vector<std::string> input_ids, state_ids;
  for (const auto& d : inputs) input_ids.push_back(d.id);
  for (const auto& d : states) state_ids.push_back(d.id);
  return build_default_kwargs(input_ids, state_ids, args);
}

// The value of `key`; throws std::out_of_range naming the component when it is absent.
const Json& required_value(const ComponentValues& values, std::string_view key);
// The value of `key`, null when absent.
Json value_or_null(const ComponentValues& values, std::string_view key);

// A single text becomes a one-element list; anything else is returned unchanged.
Json fix_sources(const Json& sources);

// One option per item, label and value both the item unconverted; the first item is selected
// (null when there are none). Throws std::invalid_argument when `sources` is not a list.
OptionList build_default_dropdown_by_list(const Json& sources);

// False for null, a NaN number or the empty text; otherwise whether something exists at the
// path (a bare file name is looked for in the default sample folder). Throws
// std::invalid_argument for any other kind of value.
bool check_path(const Json& path);

// out_dir + "/" + module, made (one level) when nothing exists there.
std::string build_module_dir(const std::string& out_dir, const std::string& module);

}  // namespace kalvora::callbacks
