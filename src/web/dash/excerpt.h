#pragma once
// What a message or a log line shows of a value that came from the page or from a request body:
// its beginning, and how long it is (errors/excerpt.h); and how long a whole message may be.

#include <cstddef>
#include <string>

#include "errors/excerpt.h"
#include "web/dash/components.h"

namespace kalvora::web {

// Bytes of a whole message shown or logged, the values it quotes included.
inline constexpr std::size_t message_bytes = 2000;

// The JSON text of `value` as text_excerpt shows a text. The value is written only as far as the
// excerpt goes: a large list is not first written whole.
std::string json_excerpt(const Json& value, std::size_t most = excerpt_bytes);

}  // namespace kalvora::web
