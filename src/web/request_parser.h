#pragma once
// Beast's request parser with the header's caps held while the header is still arriving. The
// parser keeps each field it reads, so a header that never ends would hold as many as its
// client sends until its deadline: fields past the cap are refused as they come.

#include <cstddef>
#include <string_view>

#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace kalvora::web {

class RequestParser : public boost::beast::http::request_parser<boost::beast::http::string_body> {
 public:
  explicit RequestParser(std::size_t max_fields) : max_fields_(max_fields) {}

 private:
  // Keeps the field, or fails the header (header_limit) at its first field past the cap. The
  // trailer's fields come here too, and are not counted.
  void on_field_impl(boost::beast::http::field name, std::string_view name_text, std::string_view value,
                     boost::system::error_code& error) override;

  std::size_t max_fields_;
  std::size_t fields_ = 0;
};

// Of the unparsed bytes of a header still arriving (they begin a line), how many the parser is
// to be given: up to the first byte after the last line end (that byte says whether the line
// before goes on, folded), or all of them when they end with the header's blank line. Given
// part of a line, Beast reads no further field until the whole header has come, so fields
// arriving meanwhile would go uncounted.
std::size_t whole_lines(std::string_view unparsed);

}  // namespace kalvora::web
