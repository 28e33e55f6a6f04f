/*
 * Classifies one field's text by pandas' read_csv rules, tried in a fixed order: an exact
 * missing-value marker, then a true/false spelling in any case, then, with blanks trimmed, an
 * int64, an int within uint64 kept as a float, an infinity spelling or a finite float, and
 * otherwise text. classify_field runs these steps; field_cell turns its result into a cell and
 * hands the original string back for text.
 */
#include "table/field_value.h"

#include <fast_float/fast_float.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "table/read_csv.h"

namespace kalvora {

namespace {

// Only ASCII capitals in `text` are folded, so `lower` must already be lowercase: "TRUE" and
// "True" both match "true".
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

// pandas' number parsers skip blanks around a number (but not around a bool or a marker).
std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The spellings of infinity that pandas accepts, in any case.
int infinity_sign(std::string_view s) {
  int sign = 1;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    sign = s.front() == '-' ? -1 : 1;
    s.remove_prefix(1);
  }
  return equals_ignoring_case(s, "inf") || equals_ignoring_case(s, "infinity") ? sign : 0;
}

bool parse_int(std::string_view s, FieldValue& out) {
  std::string_view digits = s;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (!all_digits(digits)) return false;
  // std::from_chars accepts a minus but not a plus, so a plus is stepped over; a lone "+" was
  // already refused by all_digits.
  const char* first = s.data() + (s.front() == '+' ? 1 : 0);
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(first, s.data() + s.size(), value);
  if (ec == std::errc() && ptr == s.data() + s.size()) {
    out.kind = FieldKind::Int;
    out.i = value;
    return true;
  }
  // Beyond int64 but within uint64 pandas keeps a number; further out it keeps the text.
  std::uint64_t big = 0;
  // A number beyond int64, such as 18446744073709551615, is read here as a Float; a leading minus
  // fails this read and leaves the field to parse_float.
  auto [uptr, uec] = std::from_chars(first, s.data() + s.size(), big);
  if (uec != std::errc() || uptr != s.data() + s.size()) return false;
  out.kind = FieldKind::Float;
  out.d = static_cast<double>(big);
  return true;
}

bool parse_float(std::string_view s, FieldValue& out) {
  if (int sign = infinity_sign(s)) {
    out.kind = FieldKind::Float;
    out.d = sign * std::numeric_limits<double>::infinity();
    return true;
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // fast_float does not take a leading plus, so one is dropped only before a point or a digit; "+"
  // alone or "+e5" still fails.
  if (s.size() > 1 && s.front() == '+' && (s[1] == '.' || (s[1] >= '0' && s[1] <= '9'))) ++first;
  double value = 0;
  auto [ptr, ec] = fast_float::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return false;
  // NaN spellings that are no marker, and overflow to infinity, stay text as in pandas.
  if (std::isnan(value) || std::isinf(value)) return false;
  out.kind = FieldKind::Float;
  out.d = value;
  return true;
}

}  // namespace

bool is_na_marker(std::string_view f) {
  static constexpr std::string_view kMarkers[] = {
      "",    "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND",
      "1.#QNAN", "<NA>", "N/A", "NA", "NULL", "NaN", "n/a", "nan", "null"};
  if (f.size() > 8) return false;  // the longest marker; most numbers end here
  for (std::string_view marker : kMarkers)
    if (f == marker) return true;
  return false;
}

FieldValue classify_field(std::string_view field) {
  FieldValue out;
  // Markers match exactly before any trimming, so "NA" is missing while " NA" fails the number
  // parsers and becomes text.
  if (is_na_marker(field)) {
    out.kind = FieldKind::Missing;
    return out;
  }
  if (equals_ignoring_case(field, "true")) {
    out.kind = FieldKind::True;
    return out;
  }
  if (equals_ignoring_case(field, "false")) {
    out.kind = FieldKind::False;
    return out;
  }
  const std::string_view number = trim_blanks(field);
  // Only numbers are trimmed: " 1.5 " reads as Float 1.5, while " true" fails the bool test and,
  // trimmed to "true", every number parser, so it is text.
  if (!number.empty() && (parse_int(number, out) || parse_float(number, out))) return out;
  out.kind = FieldKind::Text;
  return out;
}

Cell field_cell(std::string field) {
  const FieldValue value = classify_field(field);
  switch (value.kind) {
    case FieldKind::Missing: return {};
    case FieldKind::Int: return value.i;
    case FieldKind::Float: return value.d;
    case FieldKind::True: return true;
    case FieldKind::False: return false;
    case FieldKind::Text: break;
  }
  // Only a Text field gets past the switch, so the cell keeps the field exactly as given, blanks
  // included.
  return field;
}

}  // namespace kalvora
