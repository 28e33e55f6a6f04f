#include "web/unparsed_header.h"

#include <algorithm>
#include <string>

#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/rfc7230.hpp>

namespace kalvora::web {

namespace http = boost::beast::http;

namespace {

class HeaderCategory : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "kalvora.header"; }
  std::string message(int) const override { return "the request line's address is longer than allowed"; }
};

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Of a request line as far as it has come, the length of its address so far: what follows the
// method's space up to a space or a control character, as the parser reads it.
std::size_t target_length(std::string_view request_line) {
  const std::size_t space = request_line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view rest = request_line.substr(space + 1);
  const auto end = std::find_if(rest.begin(), rest.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || byte == 127;
  });
  return static_cast<std::size_t>(end - rest.begin());
}

// What a field still arriving (its first line, then the lines folded into it, the last perhaps
// unfinished) has already made sure of, as the parser will read it: the length of its name, and
// at least that of its value, whose lines are trimmed of spaces and tabs and joined by one space,
// those left empty skipped. `folded`: a line with text has another after it, so the parser will
// join them in its buffer for folded values, which has a cap of its own.
struct FieldSoFar {
  std::size_t name = 0;
  std::size_t value = 0;
  bool folded = false;
};

FieldSoFar field_so_far(std::string_view field) {
  FieldSoFar so_far;
  const std::size_t colon = field.find(':');
  so_far.name = std::min({colon, field.find_first_of("\r\n"), field.size()});
  if (colon == std::string_view::npos) return so_far;
  for (std::string_view rest = field.substr(colon + 1);;) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::string_view text = trimmed(line);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!text.empty()) {
      so_far.value += (so_far.value > 0 ? 1 : 0) + text.size();
      so_far.folded = so_far.folded || !rest.empty();
    }
    if (end == std::string_view::npos) return so_far;
  }
}

bool field_too_long(std::string_view field, const ConnectionLimits& limits) {
  const FieldSoFar so_far = field_so_far(field);
  return so_far.name + 2 + so_far.value > limits.max_header_line ||
         (so_far.folded && so_far.value > http::detail::basic_parser_base::max_obs_fold);
}

// A byte the parser takes in a value: none of the control characters but the tab.
bool value_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= ' ' || c == '\t') && byte != 127;
}

// What the parser refuses in the lines of a field as it reads them: a name of other than token
// characters, a control character in the value (`lines` end with a line end, each LF after
// its CR).
boost::system::error_code malformed(std::string_view lines) {
  if (lines.empty()) return {};
  const std::size_t colon = lines.find(':');
  const std::string_view name = lines.substr(0, colon);
  const bool token = std::all_of(name.begin(), name.end(), http::detail::is_token_char);
  if (colon == std::string_view::npos || name.empty() || !token) return http::error::bad_field;
  const std::string_view value = lines.substr(colon + 1);
  for (std::size_t at = 0; at < value.size(); ++at) {
    if (value[at] == '\r' && value[at + 1] == '\n') ++at;
    else if (!value_byte(value[at])) return http::error::bad_value;
  }
  return {};
}

// Why the field held (it may be folded over several lines, the last perhaps unfinished) is
// refused already, if it is. The lines of it followed by another the parser would have read
// and judged at once, had the field not been held.
boost::system::error_code held_field_refusal(std::string_view field, const ConnectionLimits& limits) {
  const std::size_t followed = field.substr(0, field.size() - 1).rfind('\n');
  const std::string_view read = field.substr(0, followed == std::string_view::npos ? 0 : followed + 1);
  if (const auto error = malformed(read)) return error;
  if (field_too_long(field, limits)) return http::error::header_limit;
  return {};
}

bool ends_with_cr(std::string_view text, std::size_t line_feed) { return line_feed > 0 && text[line_feed - 1] == '\r'; }

}  // namespace

boost::system::error_code make_error_code(HeaderError error) {
  static const HeaderCategory category;
  return {static_cast<int>(error), category};
}

ParseableHeader parseable_header(std::string_view unparsed, bool request_line, const ConnectionLimits& limits) {
  std::size_t fields = 0;  // where the lines after the request line begin
  if (request_line) {
    const std::size_t end = unparsed.find('\n');
    if (target_length(unparsed.substr(0, end)) > limits.max_target) return {0, HeaderError::target_too_long};
    if (end == std::string_view::npos) return {};
    if (!ends_with_cr(unparsed, end)) return {0, http::error::bad_line_ending};
    fields = end + 1;
  }
  ParseableHeader parseable{fields, {}};
  std::size_t held = fields;  // the field the parser is not given
  for (std::size_t line = fields; line < unparsed.size();) {
    // The first line begins a field whatever it holds: the parser refuses one that begins with
    // a space, as nothing goes before it to continue.
    if (line == fields || !blank(unparsed[line])) {
      if (unparsed[line] == '\n') return {0, http::error::bad_line_ending};
      if (unparsed.substr(line).starts_with("\r\n")) return {line + 2, {}};
      held = line;
      parseable.bytes = line + 1;
    }
    const std::size_t end = unparsed.find('\n', line);
    if (end == std::string_view::npos) break;
    if (!ends_with_cr(unparsed, end)) return {0, http::error::bad_line_ending};
    line = end + 1;
  }
  if (held < unparsed.size()) parseable.refusal = held_field_refusal(unparsed.substr(held), limits);
  return parseable;
}

}  // namespace kalvora::web
