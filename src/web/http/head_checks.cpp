#include "web/http/head_checks.h"

#include <algorithm>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>

namespace kalvora::web {

namespace http = boost::beast::http;

namespace {

// A transfer coding besides chunked (gzip, say): we would read its body as if it were not
// applied.
bool coded_beyond_chunks(const WireRequest& message) {
  const auto [first, last] = message.equal_range(http::field::transfer_encoding);
  return std::any_of(first, last, [](const auto& field) {
    const http::ext_list codings(field.value());
    return std::any_of(codings.begin(), codings.end(),
                       [](const auto& coding) { return !boost::beast::iequals(coding.first, "chunked"); });
  });
}

}  // namespace

int head_refusal(const WireRequest& message, bool chunked) {
  // A body framed by a coding other than chunked last, or by a length beside a coding, has no
  // end the client and we would agree on: what follows could be read as another request
  // (RFC 9112, section 6.3). Beast reads such a request as having no body.
  if (message.count(http::field::transfer_encoding) > 0 && !chunked) return 400;
  // RFC 9112, section 6.1: a coding the server does not apply is not implemented.
  if (coded_beyond_chunks(message)) return 501;
  return 0;
}

bool wants_continue(const WireRequest& message) {
  return boost::beast::iequals(message[http::field::expect], "100-continue");
}

}  // namespace kalvora::web
