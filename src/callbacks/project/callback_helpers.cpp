/*
 * Shared, stateless conversions for callback handlers: they pair dependency ids with the values
 * the page sent into one ordered JSON object, read those values back, turn a source value or a
 * list into options, test a path value against the disk and make a module sub-folder.
 */
#include "callbacks/project/callback_helpers.h"

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "callbacks/project/my_path.h"

namespace kalvora::callbacks {

ComponentValues build_default_kwargs(const std::vector<std::string>& input_ids,
                                     const std::vector<std::string>& state_ids,
                                     const std::vector<Json>& args) {
  // Inputs come before states, so a state id repeated from the inputs takes the later argument.
  // For example, inputs [a, b], states [a] and args [1, 2, 3] give {"a": 3, "b": 2}, and a keeps
  // its first position.
  std::vector<std::string> ids = input_ids;
  ids.insert(ids.end(), state_ids.begin(), state_ids.end());
  ComponentValues values = ComponentValues::object();
  // Ids past the end of args are left out of the object, not set to null.
  for (std::size_t i = 0; i < ids.size() && i < args.size(); ++i) values[ids[i]] = args[i];
  return values;
}

const Json& required_value(const ComponentValues& values, std::string_view key) {
  const auto found = values.find(key);
  if (found == values.end())
    throw std::out_of_range("no value for component '" + std::string(key) + "'");
  return *found;
}

Json value_or_null(const ComponentValues& values, std::string_view key) {
  const auto found = values.find(key);
  return found == values.end() ? Json(nullptr) : *found;
}

Json fix_sources(const Json& sources) {
  if (sources.is_string()) return Json::array({sources});
  return sources;
}

OptionList build_default_dropdown_by_list(const Json& sources) {
  if (!sources.is_array())
    throw std::invalid_argument("dropdown items must be a list, not " +
                                std::string(sources.type_name()));
  OptionList list;
  for (const Json& item : sources) list.options.push_back(option_of(item));
  if (!sources.empty()) list.value = sources.front();
  return list;
}

bool check_path(const Json& path) {
  if (path.is_null()) return false;
  // Only a float NaN counts as empty here; an integer such as 5 goes on to the throw below.
  if (path.is_number_float() && std::isnan(path.get<double>())) return false;
  if (!path.is_string())
    throw std::invalid_argument("a path must be text, not " + std::string(path.type_name()));
  const std::string text = path.get<std::string>();
  if (text.empty()) return false;
  return std::filesystem::exists(fix_path(text));
}

std::string build_module_dir(const std::string& out_dir, const std::string& module) {
  const std::string module_dir = out_dir + "/" + module;
  // create_directory treats an existing folder as success; its parent is never made.
  if (!std::filesystem::exists(module_dir)) std::filesystem::create_directory(module_dir);
  return module_dir;
}

}  // namespace kalvora::callbacks
