/*
 * Walks JSON component trees depth-first and renders them as compact strings for tests.
 * for_each_component is the one traversal: ids_of collects ids through it, and component_by_id
 * returns a reference into the caller's own tree through it, so that tree must outlive the
 * reference. shape recurses on its own through children_of and uses is_frame to print a bordered,
 * id-less component as Frame.
 */
#include "tree.h"

#include <stdexcept>

namespace kalvora::layout::testing {

namespace {

bool is_component(const Json& value) { return value.is_object() && value.contains("type"); }

// Wraps a single non-array child in a one-element array so callers can loop either way; it returns
// a copy, which suits shape but not walks that keep references.
Json children_of(const Json& component) {
  const Json& props = component["props"];
  if (!props.contains("children")) return Json::array();
  const Json& children = props["children"];
  return children.is_array() ? children : Json::array({children});
}

// True only when there is no id and style equals exactly the one-key border object; any extra
// style key makes it false.
bool is_frame(const Json& props) {
  return !props.contains("id") && props.contains("style") &&
         props["style"] == Json{{"border", "2px black solid"}};
}

}  // namespace

void for_each_component(const Json& tree, const std::function<void(const Json&)>& visit) {
  if (!is_component(tree)) return;
  visit(tree);
  // Walk the tree itself, never a copy: callers keep references to what they visit.
  if (!tree["props"].contains("children")) return;
  const Json& children = tree["props"]["children"];
  // A single child object is recursed into directly; a string child fails is_component and is
  // skipped.
  if (!children.is_array()) return for_each_component(children, visit);
  for (const Json& child : children) for_each_component(child, visit);
}

std::vector<std::string> ids_of(const Json& tree) {
  std::vector<std::string> ids;
  for_each_component(tree, [&](const Json& c) {
    if (c["props"].contains("id")) ids.push_back(c["props"]["id"].get<std::string>());
  });
  return ids;
}

const Json& component_by_id(const Json& tree, const std::string& id) {
  const Json* found = nullptr;
  for_each_component(tree, [&](const Json& c) {
    // The !found test keeps the first match in page order when ids repeat; value yields null for a
    // component without id, which never equals a string.
    if (!found && c["props"].value("id", Json()) == id) found = &c;
  });
  if (!found) throw std::out_of_range("no component with id " + id);
  return *found;
}

Json other_props(const Json& component) {
  Json props = component["props"];
  // Erasing an absent key does nothing, so components lacking any of these keys pass through
  // unchanged.
  for (const char* key : {"children", "id", "figure"}) props.erase(key);
  return Json{{"type", component["type"]}, {"props", props}};
}

std::string shape(const Json& tree) {
  std::string out;
  if (tree.is_string()) return out.append("\"").append(tree.get<std::string>()).append("\"");
  // Anything that is neither a string nor a component, such as a number, shows as ? followed by
  // its JSON dump.
  if (!is_component(tree)) return out.append("?").append(tree.dump());
  const Json& props = tree["props"];
  // Example: an id-less Div with className "row", the border style and children "hi" reads
  // Frame[row]"hi", because className, the frame style and children are all skipped below.
  out = is_frame(props) ? "Frame" : tree["type"].get<std::string>();
  if (props.contains("className")) out.append("[").append(props["className"].get<std::string>()).append("]");
  if (props.contains("id")) out.append("#").append(props["id"].get<std::string>());
  if (!props.contains("id")) {
    for (const auto& [key, value] : props.items())
      if (key != "children" && key != "className" && !(key == "style" && is_frame(props)))
        out.append("{").append(key).append("}");
  }
  if (!props.contains("children")) return out;
  // A string child is appended without parentheses, so a Div whose children is "hi" reads Div"hi".
  if (props["children"].is_string()) return out.append(shape(props["children"]));
  out.append("(");
  bool first = true;
  for (const Json& child : children_of(tree)) {
    if (!first) out.append(" ");
    out.append(shape(child));
    first = false;
  }
  return out.append(")");
}

}  // namespace kalvora::layout::testing
