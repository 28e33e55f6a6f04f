#pragma once
// Beast's request parser with the header's caps held while the header is still arriving. The
// parser keeps each field it reads, so a header that never ends would hold as many as its
// client sends until its deadline: fields past the count, or longer than a field may be, are
// refused as they come. What it is given of a header still arriving: unparsed_header.h.

#include <cstddef>
#include <string_view>

#include <boost/beast/http/parser.hpp>

#include "web/http/arrived_body.h"
#include "web/http/limits.h"

namespace kalvora::web {

class RequestParser : public boost::beast::http::request_parser<ArrivedBody> {
 public:
  explicit RequestParser(const ConnectionLimits& limits)
      : max_fields_(limits.max_header_fields), max_line_(limits.max_header_line) {}

 private:
  // Keeps the field, or fails the header (header_limit) at its first field past the count or
  // whose name, ": " and value are longer than a field line may be. The trailer's fields come
  // here too, and are neither counted nor measured.
  void on_field_impl(boost::beast::http::field name, std::string_view name_text, std::string_view value,
                     boost::system::error_code& error) override;

  std::size_t max_fields_;
  std::size_t max_line_;
  std::size_t fields_ = 0;
};

}  // namespace kalvora::web
