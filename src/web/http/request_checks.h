#pragma once
// What a request must show before the site answers it. A page on another site can make the
// browser send requests here: through DNS rebinding (its own name resolving to 127.0.0.1, so
// its Host header names it), or as a cross-site POST (its Origin names it, and a form can only
// send it as text/plain or form data). Either would read or change the project.

#include <optional>
#include <string_view>

#include "web/http/http.h"

namespace kalvora::web {

// Whether a listening address only takes connections from this machine: 127.0.0.0/8, ::1
// (bare or in brackets) or "localhost".
bool is_loopback_address(std::string_view address);

// Whether a Host header names this machine: localhost, 127.x.y.z or [::1], each with an
// optional port.
bool is_loopback_host(std::string_view host_header);

// Whether a Content-Type is JSON: "application/json", parameters such as a charset allowed.
bool is_json_content_type(std::string_view content_type);

// 400 when the Host or the Origin header holds more than one value (sent twice); 403 when the
// server listens on a loopback address and the Host header is not a loopback name (absent
// included), or when an Origin header is present and is not http://<Host>; nothing when the
// request may be answered.
std::optional<Response> refusal(const Request& request, bool loopback_only);

}  // namespace kalvora::web
