/*
 * Turns a request line's target into the decoded path a Request carries. target_path accepts "*",
 * the origin form, or an absolute form whose authority matches the Host header. It cuts the query
 * and fragment, then hands the rest to percent_decoded.
 */
#include "web/http/request_target.h"

#include <algorithm>
#include <cctype>

namespace kalvora::web {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool same_text_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// The length of "http://" or "https://" at the start of `target`, in any case; 0 if neither.
std::size_t scheme_length(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"})
    if (target.size() >= scheme.size() && same_text_ignoring_case(target.substr(0, scheme.size()), scheme))
      return scheme.size();
  return 0;
}

}  // namespace

std::string percent_decoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' needs two characters after it, so "%4" at the end, or "%zz", is copied as it is.
    const int high = text[i] == '%' && i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? hex_value(text[i + 2]) : -1;
    if (low < 0) {
      out += text[i];
      continue;
    }
    // One pass only: "%2541" becomes "%41", and "%2f" becomes '/'.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<std::string> target_path(std::string_view target, std::string_view host_header) {
  if (target == "*") return std::string(target);
  if (const std::size_t scheme = scheme_length(target)) {
    const std::string_view rest = target.substr(scheme);
    const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    if (end == 0 || !same_text_ignoring_case(rest.substr(0, end), host_header)) return std::nullopt;
    target = rest.substr(end);
    if (target.empty() || target.front() != '/') target = "/";
  }
  if (!target.starts_with('/')) return std::nullopt;
  // The query is cut before decoding, so an encoded "%3F" stays in the path as '?'.
  return percent_decoded(target.substr(0, target.find_first_of("?#")));
}

}  // namespace kalvora::web
