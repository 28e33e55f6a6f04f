#pragma once
// JSON as sent to and read from the browser. NaN and infinities become null (the browser's JSON
// has no such numbers and plotly draws a gap), text that is not valid UTF-8 never aborts an
// answer, and what the browser sends is refused when it nests deeper than any page value does.

#include <string>
#include <string_view>

#include "web/dash/components.h"

namespace kalvora::web {

std::string to_json_text(const Json& value);
// Writes `value` at the end of `out`, as to_json_text would, without an intermediate string.
void append_json_text(std::string& out, const Json& value);
// For JSON placed inside an HTML <script>: "<", ">" and "/" written as \u escapes, so no text
// from data can close the script element.
std::string to_script_json_text(const Json& value);

// Deep enough for any page value; deeper input is refused before anything recurses over it
// (writing or comparing a value nested tens of thousands deep overflows the stack).
inline constexpr int max_json_depth = 512;

struct ParsedJson {
  Json value;              // discarded when the text is not JSON or nests too deep
  bool too_deep = false;
};
// Time linear in the text's length, however many members an object has. Members keep the order
// they came in; a key repeated in one object keeps its last value, in its first place. Throws
// Stopped (errors/stop.h) once a stop is requested.
ParsedJson parse_json_text(std::string_view text, int max_depth = max_json_depth);

}  // namespace kalvora::web
