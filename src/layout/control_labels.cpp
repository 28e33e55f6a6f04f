/*
 * Maps each control id to the caption the page shows for it. walk goes through a page built once
 * with empty paths text, in reading order. It remembers the text of the last P component whose
 * children are plain text, and gives that text to each later Dropdown, Input, Textarea, Checklist
 * or RadioItems that has an id. A Button with text children takes its own text as its label.
 * control_label falls back to the id itself.
 */
#include "layout/control_labels.h"

#include <map>

#include <fmt/format.h>

#include "layout/layout.h"

namespace kalvora::layout {

namespace {

using Labels = std::map<std::string, std::string, std::less<>>;

// Returns null for a non-object, for a node without props and for props without children, so
// callers test the pointer before recursing.
const Json* children_of(const Json& component) {
  if (!component.is_object() || !component.contains("props")) return nullptr;
  const Json& props = component["props"];
  return props.contains("children") ? &props["children"] : nullptr;
}

// Walks the page in the order it reads: every captioned control takes the caption read last.
void walk(const Json& node, std::string& caption, Labels& labels) {
  if (node.is_array()) {
    for (const Json& child : node) walk(child, caption, labels);
    return;
  }
  if (!node.is_object() || !node.contains("type")) return;
  const std::string& type = node["type"].get_ref<const std::string&>();
  const Json* children = children_of(node);
  const Json& props = node["props"];
  const std::string id = props.contains("id") && props["id"].is_string() ? props["id"].get<std::string>() : "";
  // The caption is kept by reference across sibling cards, so it labels every control after it
  // until the next caption.
  if (type == "P" && children && children->is_string()) {
    caption = children->get<std::string>();
    return;
  }
  if (type == "Button" && children && children->is_string() && !id.empty()) {
    // emplace keeps the first label when an id repeats.
    labels.emplace(id, children->get<std::string>());
    return;
  }
  if ((type == "Dropdown" || type == "Input" || type == "Textarea" || type == "Checklist" || type == "RadioItems") &&
      !id.empty() && !caption.empty())
    labels.emplace(id, caption);
  if (children) walk(*children, caption, labels);
}

const Labels& labels() {
  // The map is filled once, on first use, so later changes to the layout state leave the labels as
  // they were.
  static const Labels all = [] {
    Labels found;
    std::string caption;
    walk(build_layout(std::string{}), caption, found);
    return found;
  }();
  return all;
}

}  // namespace

std::string control_label(std::string_view id) {
  const auto it = labels().find(id);
  return it == labels().end() ? std::string(id) : it->second;
}

std::string quoted_label(std::string_view id) { return fmt::format("\"{}\"", control_label(id)); }

}  // namespace kalvora::layout
