/*
 * Implements the survival text helpers. list2str formats each cell through append_piece according
 * to its mode and puts the separator between items. Each str2arr specialisation splits the text
 * with split_pieces and converts every piece in its own way.
 */
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "survival/pieces.h"
#include "survival/survival.h"
#include "table/pytext.h"

namespace kalvora::survival {

namespace {

// The item as a number the way Python compares and formats it: bools as 0/1, missing as NaN.
double number_of(const Cell& item, std::string_view mode) {
  if (const auto* i = std::get_if<std::int64_t>(&item)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&item)) return *d;
  if (const auto* b = std::get_if<bool>(&item)) return *b ? 1.0 : 0.0;
  // A missing cell becomes NaN, so "num" writes "nan" and "bool" writes "False", since NaN > 0 is
  // false.
  if (std::holds_alternative<std::monostate>(item)) return std::nan("");
  throw std::invalid_argument("list2str: mode '" + std::string(mode) + "' needs numbers, got the text '" +
                              std::get<std::string>(item) + "'");
}

void append_piece(std::string& out, const Cell& item, std::string_view mode) {
  if (mode == "num") {
    const double value = number_of(item, mode);
    if (std::isnan(value)) out += "nan";
    else fmt::format_to(std::back_inserter(out), "{:.4f}", value);
  } else if (mode == "bool") {
    // Example: 2 and true give "True"; 0, -1 and false give "False".
    out += number_of(item, mode) > 0 ? "True" : "False";
  } else {
    out += py_str(item);
  }
}

}  // namespace

void info() { std::puts("Survival analysis using lifelines pacakge"); }

std::string list2str(std::span<const Cell> items, std::string_view mode, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // The separator goes only between items, so an empty span gives an empty string.
    if (i > 0) out += sep;
    append_piece(out, items[i], mode);
  }
  return out;
}

template <>
std::vector<std::string> str2arr<std::string>(std::string_view text, std::string_view sep) {
  std::vector<std::string> out;
  for (std::string_view piece : split_pieces(text, sep)) out.emplace_back(piece);
  return out;
}

template <>
std::vector<double> str2arr<double>(std::string_view text, std::string_view sep) {
  std::vector<double> out;
  // python_float throws on an empty piece, so an empty text or "1,,2" is a DataError.
  for (std::string_view piece : split_pieces(text, sep)) out.push_back(python_float(piece));
  return out;
}

template <>
std::vector<bool> str2arr<bool>(std::string_view text, std::string_view sep) {
  std::vector<bool> out;
  // Only the exact piece "True" is true; "true", " True" and any other text are false, never an
  // error.
  for (std::string_view piece : split_pieces(text, sep)) out.push_back(piece == "True");
  return out;
}

}  // namespace kalvora::survival
