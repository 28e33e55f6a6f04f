#pragma once
// What one text field of a table file holds, by pandas' read_csv rules: a missing-value marker,
// an int64, a float64 (plain or infinite; never a NaN spelling that is no marker), a bool
// spelled true/false in any case, or text.

#include <cstdint>
#include <string>
#include <string_view>

#include "table/table.h"

namespace kalvora {

enum class FieldKind : std::uint8_t { Missing, Int, Float, True, False, Text };

struct FieldValue {
  FieldKind kind = FieldKind::Text;
  union {
    std::int64_t i;
    double d;
  };
  FieldValue() : i(0) {}
};

FieldValue classify_field(std::string_view field);

// The cell `field` reads as by those rules: an int, a float, a bool or the text itself; empty
// (std::monostate) for a missing-value marker.
Cell field_cell(std::string field);

}  // namespace kalvora
