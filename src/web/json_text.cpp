#include "web/json_text.h"

namespace kalvora::web {

std::string to_json_text(const Json& value) {
  // nlohmann writes non-finite numbers as null; replace keeps malformed bytes from throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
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

}  // namespace kalvora::web
