/*
 * Builds message lines as Divs whose class marks each line's kind, and reads them back from the
 * JSON the page sends so a callback can rewrite one kind alone. read_shown walks arrays and nested
 * props, collecting our notice's children as Lines and alert messages as whole failure JSON.
 * relined replaces one kind's lines, re-sorts all lines by kind and joins them with the failures
 * again; restaled applies a result rewrite, then a stale one, on top of it.
 */
#include "servane/notice.h"

#include <algorithm>
#include <string_view>

namespace kalvora::servane {

namespace {

using web::Json;

// Each kind's class on its line, by which the line is known again when the page sends it back.
const char* class_of(LineKind kind) {
  switch (kind) {
    // The result kind has no class, and message_of sets no className for it, so a line read back
    // without one counts as a result.
    case LineKind::result: return "";
    case LineKind::stale: return "kalvora-stale";
    case LineKind::choice: return "kalvora-choice";
  }
  return "";
}

LineKind kind_of(std::string_view class_name) {
  // Only stale and choice are matched; a missing or unknown class reads as a result.
  for (LineKind kind : {LineKind::stale, LineKind::choice})
    if (class_name == class_of(kind)) return kind;
  return LineKind::result;
}

const Json* props_of(const Json& component) {
  // Gives null for anything that is not an object with an object `props`, so callers can skip it.
  if (!component.is_object() || !component.contains("props") || !component["props"].is_object()) return nullptr;
  return &component["props"];
}

std::string text_prop(const Json& props, const char* name) {
  const auto found = props.find(name);
  // A missing or non-string prop reads as the empty string.
  return found != props.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// What the page shows in a message line, read back: its lines and its failure messages.
struct Shown {
  std::vector<Line> lines;
  std::vector<Json> failures;
};

void read_line(const Json& child, std::vector<Line>& lines) {
  const Json* props = props_of(child);
  if (!props) return;
  const auto text = props->find("children");
  // A child whose children are not a plain string is not one of our lines and is skipped.
  if (text != props->end() && text->is_string())
    lines.push_back({kind_of(text_prop(*props, "className")), text->get<std::string>()});
}

void read_shown(const Json& shown, Shown& out) {
  if (shown.is_array()) {
    for (const Json& part : shown) read_shown(part, out);
    return;
  }
  const Json* props = props_of(shown);
  if (!props) return;
  const std::string class_name = text_prop(*props, "className");
  // A failure message is recognized by its class together with role "alert", and is kept as it is
  // shown.
  if (class_name == "kalvora-message" && text_prop(*props, "role") == "alert") {
    out.failures.push_back(shown);
    return;
  }
  // Any other component is not our notice and contributes nothing.
  if (class_name != "kalvora-message kalvora-notice") return;
  const auto children = props->find("children");
  if (children == props->end()) return;
  if (children->is_array()) {
    for (const Json& child : *children) read_line(child, out.lines);
  } else {
    read_line(*children, out.lines);
  }
}

std::vector<std::string> texts_of(const std::vector<Line>& lines, LineKind kind) {
  std::vector<std::string> texts;
  for (const Line& line : lines)
    if (line.kind == kind) texts.push_back(line.text);
  return texts;
}

}  // namespace

Json notices(const std::vector<std::string>& lines) {
  std::vector<Line> kinded;
  for (const std::string& line : lines) kinded.push_back({LineKind::result, line});
  return message_of(kinded);
}

Json message_of(const std::vector<Line>& lines) {
  if (lines.empty()) return "";
  Json children = Json::array();
  for (const Line& line : lines) {
    // A line may quote what the page sent, of any size: it says no more than a message may.
    Json props{{"children", text_excerpt(line.text, web::message_bytes)}};
    if (line.kind != LineKind::result) props["className"] = class_of(line.kind);
    children.push_back(web::html::Div(std::move(props)));
  }
  return web::message_line(std::move(children), false);
}

std::vector<Line> lines_of(const Json& shown) {
  Shown read;
  read_shown(shown, read);
  return std::move(read.lines);
}

std::optional<Json> relined(const Json& shown, LineKind kind, const std::vector<std::string>& lines) {
  Shown read;
  read_shown(shown, read);
  // What a press was refused for is what the choices of then would be refused for.
  const bool drops_failures = kind == LineKind::choice && !read.failures.empty();
  // Nothing is written when this kind already reads as `lines` and there are no failures to drop.
  if (!drops_failures && texts_of(read.lines, kind) == lines) return std::nullopt;
  std::vector<Line> kept;
  for (Line& line : read.lines)
    if (line.kind != kind) kept.push_back(std::move(line));
  for (const std::string& text : lines) kept.push_back({kind, text});
  // stable_sort keeps the order within a kind. For example, [choice x, result r] with stale {s}
  // becomes [result r, stale s, choice x].
  std::stable_sort(kept.begin(), kept.end(), [](const Line& a, const Line& b) { return a.kind < b.kind; });
  // Choice lines take the place of a refused press's failure messages.
  if (kind == LineKind::choice) read.failures.clear();
  Json message = message_of(kept);
  if (read.failures.empty()) return message;
  // A lone failure with no lines is returned by itself rather than wrapped in an array.
  if (message == "" && read.failures.size() == 1) return std::move(read.failures.front());
  // Failures come first and the notice after them.
  Json parts(std::move(read.failures));
  if (message != "") parts.push_back(std::move(message));
  return parts;
}

std::optional<Json> restaled(const Json& shown, const std::vector<std::string>& change,
                             const std::optional<std::vector<std::string>>& found) {
  std::optional<Json> written = found ? relined(shown, LineKind::result, *found) : std::nullopt;
  // The stale rewrite works on the result rewrite when there was one; if only the result lines
  // changed, that rewrite is still returned, and nothing is returned when neither changed.
  if (auto stale = relined(written ? *written : shown, LineKind::stale, change)) written = std::move(stale);
  return written;
}

}  // namespace kalvora::servane
