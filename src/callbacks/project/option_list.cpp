/*
 * Converts between the JSON values the page sends or receives and the program's own values:
 * option_of builds one dropdown entry whose label and value are the same value, py_str_value
 * renders a page value as Python's str() would, and cell_json and json_cell carry table cells to
 * JSON and back.
 */
#include "callbacks/project/option_list.h"

#include "table/pytext.h"

namespace kalvora::callbacks {

Json option_of(const Json& value) {
  Json option = Json::object();
  option["label"] = value;
  option["value"] = value;
  return option;
}

std::string py_str_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "None";
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return py_bool(value.get<bool>());
    case Json::value_t::number_integer: return py_int(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float: return py_float(value.get<double>());
    // Arrays and objects have no Python-style text here and come out as their compact JSON text.
    default: return value.dump();
  }
}

Json cell_json(const Cell& cell) {
  // Tested first, so a missing cell reaches the page as the text "NA", never as null.
  if (is_missing(cell)) return "NA";
  if (const auto* i = std::get_if<std::int64_t>(&cell)) return *i;
  if (const auto* d = std::get_if<double>(&cell)) return *d;
  if (const auto* b = std::get_if<bool>(&cell)) return *b;
  return std::get<std::string>(cell);
}

Cell json_cell(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return std::monostate{};
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>();
    // A Cell has no unsigned kind, so an unsigned number is held as a double, which loses
    // exactness above 2^53.
    case Json::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
    case Json::value_t::number_float: return value.get<double>();
    default: return value.dump();
  }
}

}  // namespace kalvora::callbacks
