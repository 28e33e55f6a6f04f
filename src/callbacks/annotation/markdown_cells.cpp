#include "callbacks/annotation/markdown_cells.h"

#include <array>

namespace kalvora::callbacks {

namespace {

// Inline markup anywhere in a line (the table's markdown renderer also knows "~~", "^", "==" and
// "++"). Every one of them is ASCII punctuation, which a backslash always turns into itself.
constexpr std::array<bool, 256> inline_marks = [] {
  std::array<bool, 256> marks{};
  for (char c : std::string_view("\\`*_{}[]()<>!|~^=+&#")) marks[static_cast<unsigned char>(c)] = true;
  return marks;
}();

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string markdown_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  bool line_start = true;       // only blanks so far on this line
  bool leading_digits = false;  // the line so far is blanks then digits: "1." would start a list
  for (char c : text) {
    const bool block_mark = line_start && c == '-';
    const bool list_number = leading_digits && (c == '.' || c == ')');
    if (inline_marks[static_cast<unsigned char>(c)] || block_mark || list_number) out += '\\';
    out += c;
    if (c == '\n' || c == '\r') {
      line_start = true;
      leading_digits = false;
    } else if (c == ' ' || c == '\t') {
      leading_digits = false;
    } else {
      leading_digits = (line_start || leading_digits) && is_digit(c);
      line_start = false;
    }
  }
  return out;
}

std::string percent_encoded(std::string_view value) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || is_digit(c) ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 0x0F];
    }
  }
  return out;
}

std::string markdown_link(std::string_view label, std::string_view target) {
  std::string link;
  link.reserve(label.size() + target.size() + 4);
  link += '[';
  link += label;
  link += "](";
  link += target;
  link += ')';
  return link;
}

}  // namespace kalvora::callbacks
