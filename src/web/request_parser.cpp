/*
 * Counts header fields as Beast parses them, and picks how many arriving bytes to feed it.
 */
#include "web/request_parser.h"

#include <boost/beast/http/error.hpp>

namespace kalvora::web {

namespace http = boost::beast::http;

void RequestParser::on_field_impl(http::field name, std::string_view name_text, std::string_view value,
                                  boost::system::error_code& error) {
  if (!is_header_done() && ++fields_ > max_fields_) {
    error = http::error::header_limit;
    return;
  }
  get().insert(name, name_text, value);
}

std::size_t whole_lines(std::string_view unparsed) {
  if (unparsed == "\r\n" || unparsed.ends_with("\n\r\n")) return unparsed.size();
  if (unparsed.empty()) return 0;
  // The final byte is left out of the search, so that a line end needs a byte after it: for "A:
  // 1\r\nB" the '\n' is at 5 and 7 bytes are given.
  const std::size_t line_end = unparsed.substr(0, unparsed.size() - 1).rfind('\n');
  return line_end == std::string_view::npos ? 0 : line_end + 2;
}

}  // namespace kalvora::web
