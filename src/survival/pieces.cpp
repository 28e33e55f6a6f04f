#include "survival/pieces.h"

#include <optional>
#include <regex>
#include <string>
#include <utility>

#include <fast_float/fast_float.h>

#include "errors/errors.h"

namespace kalvora::survival {

namespace {

// A pattern without metacharacters matches only itself, never the empty text: plain search.
bool is_literal(std::string_view sep) {
  return !sep.empty() && sep.find_first_of("\\^$.|?*+()[]{}") == std::string_view::npos;
}

std::regex compiled(std::string_view sep) {
  try {
    return std::regex(sep.begin(), sep.end(), std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    throw InputError("separator '" + std::string(sep) + "' is not a valid regular expression: " + e.what());
  }
}

using Span = std::pair<std::size_t, std::size_t>;  // [first, last) in the text

// The next match at or after `pos`. After an empty match the search must move on: a match may
// start at `pos` only when it is not empty, as Python's re module does since 3.7.
std::optional<Span> next_match(std::string_view text, const std::regex& re, std::size_t pos, bool must_advance) {
  const auto base = std::regex_constants::match_default;
  std::cmatch m;
  auto search_from = [&](std::size_t from, std::regex_constants::match_flag_type flags) -> std::optional<Span> {
    if (from > text.size()) return std::nullopt;
    if (from > 0) flags |= std::regex_constants::match_prev_avail;
    if (!std::regex_search(text.data() + from, text.data() + text.size(), m, re, flags)) return std::nullopt;
    const std::size_t first = from + static_cast<std::size_t>(m.position(0));
    return Span{first, first + static_cast<std::size_t>(m.length(0))};
  };
  if (!must_advance) return search_from(pos, base);
  if (auto here = search_from(pos, base | std::regex_constants::match_not_null |
                                       std::regex_constants::match_continuous)) {
    return here;
  }
  return search_from(pos + 1, base);
}

}  // namespace

std::vector<std::string_view> split_pieces(std::string_view text, std::string_view sep) {
  std::vector<std::string_view> pieces;
  std::size_t last = 0;
  if (is_literal(sep)) {
    for (std::size_t at; (at = text.find(sep, last)) != std::string_view::npos; last = at + sep.size()) {
      pieces.push_back(text.substr(last, at - last));
    }
    pieces.push_back(text.substr(last));
    return pieces;
  }
  const std::regex re = compiled(sep);
  bool must_advance = false;
  std::size_t pos = 0;
  while (const auto match = next_match(text, re, pos, must_advance)) {
    pieces.push_back(text.substr(last, match->first - last));
    must_advance = match->first == match->second;
    last = pos = match->second;
  }
  pieces.push_back(text.substr(last));
  return pieces;
}

double python_float(std::string_view piece) {
  constexpr std::string_view space = " \t\n\v\f\r";
  std::string_view s = piece;
  const auto start = s.find_first_not_of(space);
  s = start == std::string_view::npos ? std::string_view{} : s.substr(start, s.find_last_not_of(space) - start + 1);
  // fast_float reads a leading '-' only; Python also takes one '+'.
  if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = fast_float::from_chars(s.data(), s.data() + s.size(), value);
  // fast_float also takes "nan(...)", which Python refuses.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || s.back() == ')') {
    throw DataError("'" + std::string(piece) + "' is not a number");
  }
  return value;
}

}  // namespace kalvora::survival
