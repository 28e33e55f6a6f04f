#pragma once
// How a connection gives the parser a request header as its bytes come. The parser applies its
// header limit to the request line and to the fields of one call apart; ours holds for the whole
// header however it comes, in one read or in a million: the parser is given no more than is left
// of it, and only lines it can finish (unparsed_header.h), so that it reads each field as it
// comes, while the line it is not given is judged as it arrives.

#include <cstddef>

#include <boost/asio/buffer.hpp>
#include <boost/system/error_code.hpp>

#include "web/http/limits.h"
#include "web/http/request_parser.h"
#include "web/http/unparsed_header.h"

namespace kalvora::web {

class HeaderFeed {
 public:
  explicit HeaderFeed(const ConnectionLimits& limits) : max_bytes_(limits.max_header_bytes), unparsed_(limits) {}

  // A new request's header begins with the first byte not parsed yet.
  void restart() {
    parsed_ = 0;
    unparsed_.restart();
  }

  // Gives `parser`, whose header is not done, what it may take of `unparsed` (the bytes come
  // and not yet parsed: those of the last call less what it returned, then any that came
  // since), and returns the bytes it took. `error` as the parser's put leaves it (need_more
  // while the header goes on), or why the header is refused before the parser reads more
  // (unparsed_header.h), or header_limit once the header cannot end within
  // `max_header_bytes`: it is refused then, not at its deadline.
  std::size_t put(RequestParser& parser, boost::asio::const_buffer unparsed, boost::system::error_code& error);

 private:
  std::size_t max_bytes_;
  UnparsedHeader unparsed_;
  std::size_t parsed_ = 0;  // of the header, bytes the parser took
};

}  // namespace kalvora::web
