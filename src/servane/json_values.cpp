/*
 * Normalises incoming page values: blank() is the single test of "nothing chosen" that
 * text_value() and choice_list() build on, and path_exists() checks a text value against the
 * filesystem.
 */
#include "servane/json_values.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "callbacks/option_list.h"

namespace kalvora::servane {

bool blank(const Json& value) {
  if (value.is_null()) return true;
  if (value.is_string()) return value.get_ref<const std::string&>().empty();
  if (value.is_number_float()) return std::isnan(value.get<double>());
  return false;
}

std::optional<std::string> text_value(const Json& value) {
  if (blank(value) || value.is_array() || value.is_object()) return std::nullopt;
  return callbacks::py_str_value(value);
}

Json choice_list(const Json& value) {
  if (blank(value)) return Json::array();
  // A single non-blank value, e.g. "a", becomes ["a"]; a list keeps its order and drops blank
  // items, so [null,"b",""] gives ["b"].
  if (!value.is_array()) return Json::array({value});
  Json items = Json::array();
  for (const Json& item : value)
    if (!blank(item)) items.push_back(item);
  return items;
}

bool path_exists(const std::optional<std::string>& path) {
  if (!path || path->empty()) return false;
  std::error_code error;
  // The error_code overload makes an unreadable path report false instead of throwing.
  return std::filesystem::exists(*path, error);
}

bool path_exists(const Json& path) {
  if (!path.is_string()) return false;
  return path_exists(std::optional<std::string>(path.get<std::string>()));
}

}  // namespace kalvora::servane
