#pragma once
// The addresses of outside sites the dashboard links to are settings given on the command line:
// a scheme and a host, to which the dashboard appends its own path and query. Only that much is
// accepted, so a setting can neither smuggle in a path or query nor break the markdown link it
// ends up in.

#include <string>
#include <string_view>

namespace kalvora::defaults {

// "http://" or "https://", a host (a name of dot-separated labels of letters, digits and inner
// hyphens, an IPv4 address, or an IPv6 address in brackets) and an optional ":port" from 1 to
// 65535; a trailing "/" is dropped. Returns the address
// without it; throws std::invalid_argument saying what is wrong otherwise.
std::string site_address(std::string_view text);

}  // namespace kalvora::defaults
