/*
 * Validates a command-line site address in steps: drop one trailing slash, match the scheme,
 * measure the host with host_length(), check that prefix whole with is_host(), then allow only
 * ":port" after it. host_length() takes only characters a host can hold, so a path, query or
 * "@user" part stays in what follows it, where the port check rejects it. Each failure throws
 * std::invalid_argument quoting the text as given.
 */
#include "defaults/site_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kalvora::defaults {

namespace {

bool is_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Length of the host at the start of `rest`: a name, or an IPv6 address in brackets; 0 if none.
std::size_t host_length(std::string_view rest) {
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    // The brackets must enclose at least two characters: "[]" and "[:]" give 0, while "[::]" has
    // close 3 and goes on to inet_pton.
    if (close == std::string_view::npos || close < 3) return 0;
    for (char c : rest.substr(1, close - 1))
      if (!is_hex(c) && c != ':' && c != '.') return 0;
    // The length counts both brackets, so is_host() receives "[...]" whole.
    return close + 1;
  }
  // A name stops at the first character outside letters, digits, '-' and '.', such as the ':' of a
  // port or the '/' of a path.
  std::size_t n = 0;
  while (n < rest.size() && (is_alnum(rest[n]) || rest[n] == '-' || rest[n] == '.')) ++n;
  return n;
}

bool is_port(std::string_view digits) {
  // Six or more digits cannot be in range, and the limit also keeps std::stoi from overflowing.
  // Leading zeros pass: "00080" is 80.
  if (digits.empty() || digits.size() > 5) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  const int port = std::stoi(std::string(digits));
  return port >= 1 && port <= 65535;
}

bool is_label(std::string_view label) {
  // Each label is 1 to 63 characters, so an empty label rejects "a..b" and a leading or trailing
  // dot.
  return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
         std::all_of(label.begin(), label.end(), [](char c) { return is_alnum(c) || c == '-'; });
}

// A name of dot-separated labels (letters, digits, inner hyphens), an IPv4 address, or an
// IPv6 address in brackets: what host_length() took, checked whole.
bool is_host(std::string_view host) {
  if (host.starts_with('[')) {
    in6_addr address{};
    // The brackets are stripped; inet_pton returns 1 only for a valid IPv6 text.
    return ::inet_pton(AF_INET6, std::string(host.substr(1, host.size() - 2)).c_str(), &address) == 1;
  }
  if (host.size() > 253) return false;
  bool numeric = true;
  for (std::size_t start = 0;;) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    const std::string_view label = host.substr(start, dot - start);
    if (!is_label(label)) return false;
    numeric = numeric && std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (dot == host.size()) break;
    start = dot + 1;
  }
  // All digits: only an address reads so, and only a whole one.
  in_addr address{};
  return !numeric || ::inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

}  // namespace

std::string site_address(std::string_view text) {
  // The text as given, trailing slash included, is kept for the error messages.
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
  if (!is_host(authority.substr(0, host)))
    throw std::invalid_argument("'" + shown +
                                "' names no valid host: a name of dot-separated labels (letters, digits, inner "
                                "hyphens), an IPv4 address or an IPv6 address in brackets");
  const std::string_view after = authority.substr(host);
  if (!after.empty() && !(after.starts_with(':') && is_port(after.substr(1))))
    throw std::invalid_argument("'" + shown +
                                "' must be a scheme and a host only (with an optional :port), without path, "
                                "query or user name");
  return std::string(rest);
}

}  // namespace kalvora::defaults
