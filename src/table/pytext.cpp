/*
 * Turns numbers and cells into the text that Python's str() and repr() give. py_float_to writes
 * Dragonbox's shortest digits into a caller's buffer using repr's layout, and py_float wraps that
 * in a string. py_str picks a formatter by the cell's alternative. py_repr sends text cells
 * through py_repr_text, which first cuts a long text down to its excerpt.
 */
#include "table/pytext.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "errors/excerpt.h"

namespace kalvora {

char* py_float_to(double value, char* out) {
  // NaN is written without a sign, but a negative zero or infinity keeps its minus: -0.0 gives
  // "-0.0" and -inf gives "-inf".
  if (std::isnan(value)) return std::memcpy(out, "nan", 3), out + 3;
  if (std::signbit(value)) {
    *out++ = '-';
    value = -value;
  }
  if (std::isinf(value)) return std::memcpy(out, "inf", 3), out + 3;
  if (value == 0) return std::memcpy(out, "0.0", 3), out + 3;
  // Shortest round-trip digits from fmt's Dragonbox (the digits behind fmt's own "{}"),
  // laid out by Python's repr rules below.
  const auto decimal = fmt::detail::dragonbox::to_decimal(value);
  char digits[24];
  const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, decimal.significand).ptr - digits);
  // 1234.5 gives significand 12345 and decimal exponent -1, so n is 5 and the leading digit's
  // exponent is -1 + 5 - 1 = 3.
  const int exponent = decimal.exponent + n - 1;  // of the first digit

  if (exponent >= -4 && exponent < 16) {  // Python's repr switches to exponent form outside
    // 0.00012 has digits "12" and exponent -4, so it is written as "0." followed by three zeros
    // and then "12".
    if (exponent < 0) {
      *out++ = '0';
      *out++ = '.';
      for (int k = 0; k < -exponent - 1; ++k) *out++ = '0';
      for (int k = 0; k < n; ++k) *out++ = digits[k];
    } else if (n <= exponent + 1) {
      for (int k = 0; k < n; ++k) *out++ = digits[k];
      // 1e15 has the single digit "1" and exponent 15, so fifteen zeros pad it to
      // "1000000000000000.0".
      for (int k = n; k < exponent + 1; ++k) *out++ = '0';
      *out++ = '.';
      *out++ = '0';
    } else {
      for (int k = 0; k < n; ++k) {
        // The point goes after exponent + 1 digits, so 12345 with exponent 3 gives "1234.5".
        if (k == exponent + 1) *out++ = '.';
        *out++ = digits[k];
      }
    }
    return out;
  }
  *out++ = digits[0];
  // Outside that range, 1e-05 has the single digit "1", so no point is written; the exponent is
  // padded to two digits, giving "1e-05".
  if (n > 1) {
    *out++ = '.';
    for (int k = 1; k < n; ++k) *out++ = digits[k];
  }
  *out++ = 'e';
  *out++ = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) *out++ = '0';
  return std::to_chars(out, out + 4, magnitude).ptr;
}

std::string py_float(double value) {
  char buffer[kPyFloatMaxChars];
  return std::string(buffer, py_float_to(value, buffer));
}

std::string py_int(std::int64_t value) { return std::to_string(value); }

std::string py_bool(bool value) { return value ? "True" : "False"; }

std::string py_str(const Cell& cell) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "nan"; }
    std::string operator()(std::int64_t v) const { return py_int(v); }
    std::string operator()(double v) const { return py_float(v); }
    std::string operator()(bool v) const { return py_bool(v); }
    std::string operator()(const std::string& v) const { return v; }
  };
  return std::visit(Visitor{}, cell);
}

std::string py_repr_text(std::string_view whole) {
  const std::string text = text_excerpt(whole);
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  // As Python does, double quotes are used only when the text holds a single quote and no double
  // quote; otherwise single quotes are used and any single quote inside is escaped below.
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out(1, quote);
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c == static_cast<unsigned char>(quote)) {
          out += '\\';
          out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
          // Other control bytes and DEL become \xNN in lowercase hex; bytes from 0x80 up pass
          // through as they are.
          static const char* hex = "0123456789abcdef";
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += quote;
  return out;
}

std::string py_repr(const Cell& cell) {
  if (const auto* text = std::get_if<std::string>(&cell)) return py_repr_text(*text);
  return py_str(cell);
}

}  // namespace kalvora
