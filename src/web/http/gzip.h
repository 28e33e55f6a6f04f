#pragma once
// gzip for answers the browser accepts it for. Figures and tables are JSON text that shrinks
// several times over; zlib's fastest level gets most of that for a few milliseconds a megabyte.

#include <cstddef>
#include <string>
#include <string_view>

#include "web/http/http.h"

namespace kalvora::web {

// Below this, compressing saves less than it costs.
inline constexpr std::size_t gzip_min_bytes = 16 * 1024;

// `data` as a gzip stream at zlib's level `level` (1: fastest).
std::string gzip(std::string_view data, int level = 1);

// Whether an Accept-Encoding header allows gzip ("gzip", "x-gzip" or "*" without q=0).
bool accepts_gzip(std::string_view accept_encoding);

// Whether a body of this type and size is worth compressing.
bool worth_gzip(std::string_view content_type, std::size_t bytes);

// Compresses a 200 answer worth it when the request accepts gzip; marks every answer worth it
// with "Vary: Accept-Encoding", since its body depends on that header.
void gzip_if_accepted(const Request& request, Response& answer);
// The same, for a request whose Accept-Encoding header was `accept_encoding`.
void gzip_if_accepted(std::string_view accept_encoding, Response& answer);

}  // namespace kalvora::web
