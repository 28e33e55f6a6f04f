#include "defaults/site_address.h"

#include <stdexcept>

namespace kalvora::defaults {

namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Length of the host at the start of `rest`: a name, or an IPv6 address in brackets; 0 if none.
std::size_t host_length(std::string_view rest) {
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos || close < 3) return 0;
    for (char c : rest.substr(1, close - 1))
      if (!is_hex(c) && c != ':' && c != '.') return 0;
    return close + 1;
  }
  std::size_t n = 0;
  while (n < rest.size() && (is_alnum(rest[n]) || rest[n] == '-' || rest[n] == '.')) ++n;
  return n;
}

bool is_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return std::stoi(std::string(digits)) <= 65535;
}

}  // namespace

std::string site_address(std::string_view text) {
  const std::string shown(text);
  std::string_view rest = text;
  if (rest.ends_with('/')) rest.remove_suffix(1);
  std::size_t scheme = 0;
  if (rest.starts_with("https://")) scheme = 8;
  else if (rest.starts_with("http://")) scheme = 7;
  else throw std::invalid_argument("'" + shown + "' is no web address: it must start with https:// or http://");
  const std::string_view authority = rest.substr(scheme);
  const std::size_t host = host_length(authority);
  if (host == 0) throw std::invalid_argument("'" + shown + "' names no host after its scheme");
  const std::string_view after = authority.substr(host);
  if (!after.empty() && !(after.starts_with(':') && is_port(after.substr(1))))
    throw std::invalid_argument("'" + shown +
                                "' must be a scheme and a host only (with an optional :port), without path, "
                                "query or user name");
  return std::string(rest);
}

}  // namespace kalvora::defaults
