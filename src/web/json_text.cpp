#include "web/json_text.h"

namespace kalvora::web {

namespace {
struct TooDeep {};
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
  // The depth a value starts at is the number of lists and objects around it.
  const Json::parser_callback_t limit = [max_depth](int depth, Json::parse_event_t event, Json&) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    if (opens && depth >= max_depth) throw TooDeep{};
    return true;
  };
  try {
    return {Json::parse(text, limit, false), false};
  } catch (const TooDeep&) {
    return {Json(Json::value_t::discarded), true};
  }
}

}  // namespace kalvora::web
