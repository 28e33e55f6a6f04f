/*
 * Writes the answer with two nested scans: each unwritten output with a value opens its component,
 * and the inner scan adds every later output of that id and marks it written. For outputs a.x,
 * b.y, a.z this gives {"a":{"x":…,"z":…},"b":{"y":…}} inside the envelope.
 */
#include "web/dash/answer_text.h"

#include <string_view>

#include "web/dash/json_text.h"

namespace kalvora::web {

namespace {

void append_key(std::string& out, std::string_view key) {
  append_json_text(out, Json(key));
  out += ':';
}

}  // namespace

std::string answer_text(const std::vector<Dependency>& outputs, const CallbackResult& values) {
  std::vector<bool> written(outputs.size(), false);
  std::string out;
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    if (written[i] || !values[i]) continue;
    // The first component written opens the envelope; each later one is preceded by a comma.
    out += out.empty() ? R"({"multi":true,"response":{)" : ",";
    append_key(out, outputs[i].id);
    out += '{';
    for (std::size_t j = i; j < outputs.size(); ++j) {
      if (!values[j] || outputs[j].id != outputs[i].id) continue;
      if (j != i) out += ',';
      append_key(out, outputs[j].page_property());
      append_json_text(out, *values[j]);
      written[j] = true;
    }
    out += '}';
  }
  // Closing only when something was written keeps the text empty when every output is no_update.
  if (!out.empty()) out += "}}";
  return out;
}

}  // namespace kalvora::web
