#pragma once
// JSON as sent to the browser. NaN and infinities become null (the browser's JSON has no such
// numbers and plotly draws a gap), and text that is not valid UTF-8 never aborts an answer.

#include <string>

#include "web/components.h"

namespace kalvora::web {

std::string to_json_text(const Json& value);
// For JSON placed inside an HTML <script>: "<", ">" and "/" written as \u escapes, so no text
// from data can close the script element.
std::string to_script_json_text(const Json& value);

}  // namespace kalvora::web
