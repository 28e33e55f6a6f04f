#pragma once
// A number the user typed, remembering whether it was written as a whole number: a cut-off of
// 2 is shown and stored as "2", one of 2.0 as "2.0", as the page wrote them.

#include <cstdint>

#include "table/table.h"

namespace kalvora::callbacks {

struct Number {
  double value = 0;
  bool whole = false;
  // The cell a result table stores it as: int64 when whole, float64 otherwise.
  Cell cell() const { return whole ? Cell(static_cast<std::int64_t>(value)) : Cell(value); }
};

}  // namespace kalvora::callbacks
