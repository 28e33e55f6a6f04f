/*
 * Replaces &, <, >, " and ' with entities one character at a time and copies every other byte,
 * UTF-8 sequences included, as is.
 */
#include "web/dash/html_escape.h"

namespace kalvora::web {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#x27;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace kalvora::web
