/*
 * Checks the Host and Origin headers and listening addresses against this machine's loopback
 * names. Inputs are lowercased and numeric forms go through inet_pton, so besides "localhost" only
 * forms it parses count. refusal combines these with the duplicate-value and origin tests.
 */
#include "web/http/request_checks.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace kalvora::web {

namespace {

// One to five ASCII digits; the value itself is not range-checked, so "99999" passes.
bool all_digits(std::string_view text) {
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool is_loopback_ipv4(const std::string& text) {
  in_addr addr{};
  // Strict dotted quad by inet_pton; an address whose first octet is 127 counts.
  return inet_pton(AF_INET, text.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
}

bool is_loopback_ipv6(const std::string& text) {
  in6_addr addr{};
  // Only ::1 counts, in any spelling inet_pton accepts, such as 0:0:0:0:0:0:0:1.
  return inet_pton(AF_INET6, text.c_str(), &addr) == 1 && IN6_IS_ADDR_LOOPBACK(&addr);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool is_loopback_address(std::string_view address) {
  const std::string a = lowercase(address);
  if (a == "localhost" || is_loopback_ipv4(a)) return true;
  if (a.size() > 2 && a.front() == '[' && a.back() == ']') return is_loopback_ipv6(a.substr(1, a.size() - 2));
  return is_loopback_ipv6(a);
}

bool is_loopback_host(std::string_view host_header) {
  const std::string host = lowercase(host_header);
  std::string name = host;
  std::string_view port;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string::npos) return false;
    name = host.substr(1, close - 1);
    const std::string_view rest = std::string_view(host).substr(close + 1);
    // After the bracket, only nothing or a colon and digits may follow: "[::1]:8050" passes,
    // "[::1]x" does not.
    if (!rest.empty() && !(rest.front() == ':' && all_digits(rest.substr(1)))) return false;
    return is_loopback_ipv6(name);
  }
  // The first colon splits name from port, so a bare "::1", or "localhost:" with an empty port, is
  // refused.
  if (const auto colon = host.find(':'); colon != std::string::npos) {
    name = host.substr(0, colon);
    port = std::string_view(host).substr(colon + 1);
    if (!all_digits(port)) return false;
  }
  return name == "localhost" || is_loopback_ipv4(name);
}

bool is_json_content_type(std::string_view content_type) {
  // Case and spaces or tabs around the media type are ignored: " Application/JSON ; charset=utf-8"
  // is JSON.
  return lowercase(trimmed(content_type.substr(0, content_type.find(';')))) == "application/json";
}

std::optional<Response> refusal(const Request& request, bool loopback_only) {
  const std::string host = request.header("host");
  // A field sent twice arrives as its values joined by ", " (wire.h); neither a host nor an
  // origin holds a comma, and which of two would decide is not ours to guess.
  if (host.find(',') != std::string::npos) return text_response(400, "Bad request: the request names more than one host.");
  if (request.header("origin").find(',') != std::string::npos)
    return text_response(400, "Bad request: the request names more than one origin.");
  if (loopback_only && !is_loopback_host(host))
    return text_response(403, "Forbidden: this server only answers requests addressed to this machine "
                              "(localhost, 127.0.0.1 or [::1]).");
  if (request.headers.contains("origin") && lowercase(request.header("origin")) != "http://" + lowercase(host))
    return text_response(403, "Forbidden: the request comes from a page of another site.");
  return std::nullopt;
}

}  // namespace kalvora::web
