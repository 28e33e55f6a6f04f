#include "web/json_text.h"

#include <algorithm>

#include "errors/stop.h"

namespace kalvora::web {

namespace {

// The deepest nesting of lists and objects in `text`, in one pass: brackets inside strings do
// not count. (nlohmann's parser can count depth through a callback, but with one it also
// searches each finished list for discarded values, which is quadratic in a long flat list.)
// Text that is not JSON gets some number; the parser refuses it afterwards.
int nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A body of tens of megabytes takes a while: a stopping server does not wait for it.
    if ((i & 0xfffff) == 0) throw_if_stopped();
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::string to_json_text(const Json& value) {
  std::string out;
  append_json_text(out, value);
  return out;
}

void append_json_text(std::string& out, const Json& value) {
  // Json::dump would build the text in a string of its own; the serializer it uses writes
  // straight into ours. Non-finite numbers come out as null; replace keeps malformed bytes
  // from throwing.
  nlohmann::detail::serializer<Json> writer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                                            Json::error_handler_t::replace);
  writer.dump(value, false, false, 0);
}

std::string to_script_json_text(const Json& value) {
  std::string out;
  for (char c : to_json_text(value)) {
    // These characters can only occur inside JSON strings, where the \u form means the same.
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '/': out += "\\u002f"; break;
      default: out += c;
    }
  }
  return out;
}

ParsedJson parse_json_text(std::string_view text, int max_depth) {
  if (nesting_depth(text) > max_depth) return {Json(Json::value_t::discarded), true};
  return {Json::parse(text, nullptr, false), false};
}

}  // namespace kalvora::web
