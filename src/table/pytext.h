#pragma once
// Python's str() and repr() of numbers and cells: the one place where a value becomes text
// for labels, options, messages and written tables.

#include <cstdint>
#include <string>
#include <string_view>

#include "table/table.h"

namespace kalvora {

// repr(float): shortest round-trip digits, "2.0", "1e-05", "1e+16", "inf", "nan".
std::string py_float(double value);
// The same text written at `out` (room for kPyFloatMaxChars); returns the end. For writers
// that format millions of values.
inline constexpr int kPyFloatMaxChars = 32;
char* py_float_to(double value, char* out);
std::string py_int(std::int64_t value);
std::string py_bool(bool value);
// str() of a cell: text as is, missing as "nan".
std::string py_str(const Cell& cell);
// repr() of a cell: text quoted the way Python quotes it ('a', "it's"); numbers as py_str.
std::string py_repr(const Cell& cell);
// The same of a text, as messages quote a name: a text longer than a message shows (a value the
// page sent may be of any size) is quoted by its excerpt ('abc... (60000000 bytes)',
// errors/excerpt.h).
std::string py_repr_text(std::string_view text);

}  // namespace kalvora
