#include "web/http/unparsed_header.h"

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

// What ends a request line's address as the parser reads it: a space or a control character.
bool ends_address(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= ' ' || byte == 127;
}

// A byte the parser takes in a value: none of the control characters but the tab.
bool in_value(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= ' ' || c == '\t') && byte != 127;
}

}  // namespace

boost::system::error_code make_error_code(HeaderError error) {
  static const HeaderCategory category;
  return {static_cast<int>(error), category};
}

ParseableHeader UnparsedHeader::parseable(std::string_view unparsed) {
  for (; scanned_ < unparsed.size() && !refusal_ && stage_ != Stage::ended; ++scanned_) judge(unparsed[scanned_]);
  if (refusal_) return {0, refusal_};
  if (stage_ == Stage::fields && held_) return {given_, held_field_refusal()};
  return {given_, {}};
}

void UnparsedHeader::judge(char c) {
  if (c == '\n' && !after_cr_) {
    refusal_ = http::error::bad_line_ending;
    return;
  }
  if (stage_ == Stage::request_line) request_line_byte(c);
  else field_byte(c);
  after_cr_ = c == '\r';
}

void UnparsedHeader::request_line_byte(char c) {
  if (c == '\n') {
    stage_ = Stage::fields;
    given_ = scanned_ + 1;
    line_start_ = true;
  } else if (!spaced_) {
    spaced_ = c == ' ';
  } else if (!address_ended_) {
    address_ended_ = ends_address(c);
    if (!address_ended_ && ++address_ > max_target_) refusal_ = HeaderError::target_too_long;
  }
}

void UnparsedHeader::field_byte(char c) {
  if (line_start_) begin_line(c);
  // A field that is a CR and a LF is the blank line: the header ends with it.
  if (field_.bytes == 1 && after_cr_ && c == '\n') {
    stage_ = Stage::ended;
    given_ = scanned_ + 1;
    return;
  }
  ++field_.bytes;
  if (c == '\n') end_line();
  else if (field_.first_line && !field_.colon) name_byte(c);
  else if (field_.colon) value_byte(c);
}

void UnparsedHeader::begin_line(char c) {
  line_start_ = false;
  // The first line begins a field whatever it holds: the parser refuses one that begins with a
  // space, as nothing goes before it to continue.
  if (!held_ || !blank(c)) {
    held_ = true;
    field_ = {};
    given_ = scanned_ + 1;
    return;
  }
  // The line before is followed: the parser reads it now, and joins it to this one.
  field_.folded = field_.folded || field_.ended_with_text;
  if (!field_.refusal) field_.refusal = field_.ended_refusal;
}

void UnparsedHeader::name_byte(char c) {
  if (c == ':') {
    field_.colon = true;
    field_.name_ended = true;
    field_.bad_name = field_.bad_name || field_.bytes == 1;
    return;
  }
  field_.bad_name = field_.bad_name || !http::detail::is_token_char(c);
  field_.name_ended = field_.name_ended || c == '\r';
  if (!field_.name_ended) ++field_.name;
}

void UnparsedHeader::value_byte(char c) {
  // A CR is a value's byte only as the first half of a line end.
  field_.line_bad = field_.line_bad || after_cr_ || (c != '\r' && !in_value(c));
  LineText& line = field_.line;
  if (blank(c)) {
    if (line.text > 0) ++line.blanks;
    return;
  }
  line.before_last = line.text;
  line.text += (line.text > 0 ? line.blanks : 0) + 1;
  line.blanks = 0;
}

void UnparsedHeader::end_line() {
  line_start_ = true;
  if (field_.first_line) {
    field_.first_line = false;
    field_.name_ended = true;
    field_.bad_name = field_.bad_name || !field_.colon;
  }
  // The CR before the LF ends the line: it is not text.
  const std::size_t text = field_.line.before_last;
  if (text > 0) field_.value += (field_.value > 0 ? 1 : 0) + text;
  field_.ended_with_text = text > 0;
  field_.ended_refusal = field_.bad_name ? http::error::bad_field
                         : field_.line_bad ? http::error::bad_value
                                           : boost::system::error_code{};
  field_.line = {};
  field_.line_bad = false;
}

boost::system::error_code UnparsedHeader::held_field_refusal() const {
  if (field_.refusal) return field_.refusal;
  const LineText& line = field_.line;
  const std::size_t text = after_cr_ ? line.before_last : line.text;
  const std::size_t value = field_.value + (text > 0 ? (field_.value > 0 ? 1 : 0) + text : 0);
  if (field_.name + 2 + value > max_line_ || (field_.folded && value > http::detail::basic_parser_base::max_obs_fold))
    return http::error::header_limit;
  return {};
}

}  // namespace kalvora::web
