#pragma once
// The path a request line names. Browsers send the origin form ("/path?query"); the absolute
// form ("http://host/path") is what proxies receive, and its host, not the Host header, says
// whom the request is for (a check of the Host header alone could be passed with a request
// meant for another site): it is accepted only when both name the same host.

#include <optional>
#include <string>
#include <string_view>

namespace kalvora::web {

// The path of `target`, percent-decoded, without its query; "*" as it is. Nothing when the
// target is neither form, or is in absolute form and names another host than `host_header`.
std::optional<std::string> target_path(std::string_view target, std::string_view host_header);

// %XX sequences as the bytes they stand for; a "%" not followed by two hex digits stays.
std::string percent_decoded(std::string_view text);

}  // namespace kalvora::web
