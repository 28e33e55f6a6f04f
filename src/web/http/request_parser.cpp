/*
 * Counts and measures each header field before keeping it: with max_line_ 8192, a 4-byte name and
 * an 8187-byte value make 8193 and fail with header_limit.
 */
#include "web/http/request_parser.h"

#include <boost/beast/http/error.hpp>

namespace kalvora::web {

namespace http = boost::beast::http;

void RequestParser::on_field_impl(http::field name, std::string_view name_text, std::string_view value,
                                  boost::system::error_code& error) {
  if (!is_header_done() && (++fields_ > max_fields_ || name_text.size() + 2 + value.size() > max_line_)) {
    error = http::error::header_limit;
    return;
  }
  get().insert(name, name_text, value);
}

}  // namespace kalvora::web
