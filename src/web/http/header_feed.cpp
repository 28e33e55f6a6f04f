/*
 * Feeds a request header to the parser under one byte cap that holds across all calls. Each put
 * hands over at most what is left of max_bytes_, and only what unparsed_ judges parseable. It then
 * records what the parser took in both unparsed_ and parsed_.
 */
#include "web/http/header_feed.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <boost/beast/http/error.hpp>

namespace kalvora::web {

namespace http = boost::beast::http;

std::size_t HeaderFeed::put(RequestParser& parser, boost::asio::const_buffer unparsed,
                            boost::system::error_code& error) {
  // With max_bytes_ 32768 and parsed_ 32000, left is 768; it never goes below zero.
  const std::size_t left = max_bytes_ - std::min(parsed_, max_bytes_);
  parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(left, UINT32_MAX)));
  const ParseableHeader parseable =
      unparsed_.parseable(std::string_view(static_cast<const char*>(unparsed.data()), unparsed.size()));
  if (parseable.refusal) {
    error = parseable.refusal;
    return 0;
  }
  const std::size_t used = parser.put(boost::asio::buffer(unparsed, std::min(left, parseable.bytes)), error);
  unparsed_.taken(used);
  parsed_ += used;
  // A header not ended within as many bytes as allowed can only be longer.
  if (error == http::error::need_more && parsed_ + (unparsed.size() - used) >= max_bytes_)
    error = http::error::header_limit;
  return used;
}

}  // namespace kalvora::web
