/*
 * Records each control's starting value. It walks a page built once with empty paths text and
 * keeps every component whose props hold a string id and a value. initial_value then looks ids up
 * in that cached map.
 */
#include "layout/initial_values.h"

#include <map>
#include <string>

#include "layout/layout.h"

namespace kalvora::layout {

namespace {

using Values = std::map<std::string, Json, std::less<>>;

void walk(const Json& node, Values& values) {
  if (node.is_array()) {
    for (const Json& child : node) walk(child, values);
    return;
  }
  if (!node.is_object() || !node.contains("props")) return;
  const Json& props = node["props"];
  if (props.contains("id") && props["id"].is_string() && props.contains("value"))
    values.emplace(props["id"].get<std::string>(), props["value"]);
  if (props.contains("children")) walk(props["children"], values);
}

const Values& values() {
  static const Values all = [] {
    Values found;
    walk(build_layout(std::string{}), found);
    return found;
  }();
  return all;
}

}  // namespace

const Json& initial_value(std::string_view id) {
  // A shared static null lets a missing id still return a reference that outlives the call.
  static const Json none;
  const auto it = values().find(id);
  return it == values().end() ? none : it->second;
}

}  // namespace kalvora::layout
