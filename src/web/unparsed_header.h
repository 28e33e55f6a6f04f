#pragma once
// The bytes of a request header still arriving, read before Beast's parser reads them. Given
// part of a request line or of a field, the parser reads no further field until the whole
// header has come: fields arriving meanwhile would go uncounted, and a line that never ends
// would wait for the header's deadline. So it is given no part of a line it cannot finish,
// and what the lines it is not given already show is judged here: a line end without its CR,
// a line the parser would refuse, or an address or a field that has passed its cap however it
// goes on, are refused at once, with the status the finished line would get.

#include <cstddef>
#include <string_view>
#include <type_traits>

#include <boost/system/error_code.hpp>

#include "web/limits.h"

namespace kalvora::web {

// A refusal Beast's errors have no kind for: an address too long (414, where a header or a
// field too long is 431).
enum class HeaderError { target_too_long = 1 };
boost::system::error_code make_error_code(HeaderError error);

struct ParseableHeader {
  std::size_t bytes = 0;             // to give the parser
  boost::system::error_code refusal;  // when the header is refused before the parser reads more
};

// Of `unparsed`, the bytes of a header come so far and not yet parsed (they begin a line: the
// request line while `request_line`, else a field or the blank line), what the parser is to be
// given: the request line once it has ended; then each field through the first byte of the
// line after it, which says whether the field goes on there (a line beginning with a space or
// a tab continues it, folded), so a field held is one still arriving, folded lines and all; or
// the header through its blank line. Refused: a line ending with a LF alone, the blank line too
// (400, bad_line_ending); an address longer than `limits.max_target` (HeaderError); of a field
// held, a line followed by another that the parser refuses (400, bad_field or bad_value: it
// would have read that line as it came, were the field not held), or a name and value that,
// as the parser will read them, already pass `limits.max_header_line`, or a folded value past
// the parser's own cap on one (431, header_limit).
ParseableHeader parseable_header(std::string_view unparsed, bool request_line, const ConnectionLimits& limits);

}  // namespace kalvora::web

template <>
struct boost::system::is_error_code_enum<kalvora::web::HeaderError> : std::true_type {};
