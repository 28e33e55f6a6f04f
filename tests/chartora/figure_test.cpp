// Numbers sent at the precision a figure shows: the nearest double to the rounded decimal,
// which the JSON writer spells with those digits alone.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "chartora/figure.h"

namespace kalvora::chartora {
namespace {

TEST(Significant, RoundsToTheDigitsAndWritesNoMore) {
  struct Case {
    double value;
    int digits;
    const char* written;
  };
  const Case cases[] = {
      {1.23456789, 4, "1.235"},
      {-0.000123456789, 4, "-0.0001235"},
      {3.14159265358979, 6, "3.14159"},
      {99.99999, 4, "100.0"},
      {123456789.0, 4, "123500000.0"},
      {-2.5, 4, "-2.5"},
      {0.1 + 0.2, 6, "0.3"},
      {7e-300, 4, "7e-300"},
      {0.0, 4, "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Json(significant(c.value, c.digits)).dump(), c.written);
  }
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(rounded_numbers(std::vector<double>{std::nan(""), inf, 2.0 / 3}, 4).dump(), "[null,null,0.6667]");
}

}  // namespace
}  // namespace kalvora::chartora
