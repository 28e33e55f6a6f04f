/*
 * Tests the text spellings of doubles and cells against those of Python's float repr, str and
 * repr. Fixed cases pin edge values: signed zero, subnormals, infinities and the switch to
 * exponent form at 1e-4 and 1e16. A sweep over random bit patterns checks that the text reads back
 * as the same double, that it uses the right form and that it has the shortest digits. The last
 * tests cover NaN of either sign and how int, bool, string and default cells print.
 */
#include "table/pytext.h"

#include <charconv>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

namespace kalvora {
namespace {

TEST(PyText, FloatReprMatchesPython) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0001, "0.0001"}, {1e-05, "1e-05"}, {1e16, "1e+16"}, {2.0, "2.0"}, {inf, "inf"}, {-inf, "-inf"},
      {0.1 + 0.2, "0.30000000000000004"}, {-0.0, "-0.0"}, {0.0, "0.0"}, {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"}, {123456789012345678.0, "1.2345678901234568e+17"},
      {1.5e-300, "1.5e-300"}, {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"},
      {0.00012345, "0.00012345"}, {-12.5, "-12.5"}, {1e100, "1e+100"}, {50.0, "50.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(py_float(c.value), c.text) << c.text;
}

// Any finite double: the text reads back as the same double, uses exponent form exactly outside
// [1e-4, 1e16), and has no more significant digits than the shortest scientific form.
TEST(PyText, FloatReprRoundTripsOverRandomBitPatterns) {
  // A fixed seed makes the 200000 patterns the same on every run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  for (int k = 0; k < 200000; ++k) {
    const std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    // Random bits also make NaNs and infinities, and these are skipped. The strtod comparison and
    // the magnitude test need finite values.
    if (!std::isfinite(v)) continue;
    const std::string text = py_float(v);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
    const double magnitude = std::fabs(v);
    const bool exponent_form = text.find('e') != std::string::npos;
    // Zero is kept out of exponent form even though 0 < 1e-4, because 0.0 and -0.0 are printed
    // plainly.
    ASSERT_EQ(exponent_form, magnitude != 0 && (magnitude < 1e-4 || magnitude >= 1e16)) << text;
    if (!exponent_form) {
      // Plain form must still show a point, as "2.0" does for 2.
      ASSERT_NE(text.find('.'), std::string::npos) << text;
    }
    char sci[64];
    // to_chars in scientific form with no precision gives the shortest digits that read back
    // exactly. This is the baseline the digit count is checked against.
    const std::string_view shortest(sci, std::to_chars(sci, sci + 64, v, std::chars_format::scientific).ptr - sci);
    auto significant = [](std::string_view s) {
      s = s.substr(0, s.find('e'));
      std::string digits;
      for (char c : s)
        if (c >= '0' && c <= '9') digits += c;
      // Leading and trailing zeros are dropped, so "0.00012345" gives "12345", the same digits as
      // "1.2345e-04". For zero both sides become empty.
      digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
      digits.erase(digits.find_last_not_of('0') + 1);
      return digits;
    };
    ASSERT_EQ(significant(text), significant(shortest)) << text << " vs " << shortest;
  }
}

TEST(PyText, NanIsNanWhateverItsSign) {
  const double zero = 0.0;
  EXPECT_EQ(py_float(zero / zero), "nan");  // 0/0 gives a negative NaN on x86
  EXPECT_EQ(py_float(-std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(py_str(Cell{std::nan("")}), "nan");
  // A default-constructed Cell also prints as "nan".
  EXPECT_EQ(py_str(Cell{}), "nan");
}

TEST(PyText, CellsAsStrAndRepr) {
  EXPECT_EQ(py_str(Cell{std::int64_t{2}}), "2");
  EXPECT_EQ(py_str(Cell{2.0}), "2.0");
  EXPECT_EQ(py_str(Cell{true}), "True");
  EXPECT_EQ(py_str(Cell{std::string("a b")}), "a b");
  // repr uses double quotes when the text has a single quote and no double quote. The next case
  // has both, so it uses single quotes and escapes the single one.
  EXPECT_EQ(py_repr(Cell{std::string("it's")}), "\"it's\"");
  EXPECT_EQ(py_repr(Cell{std::string("a'\"b")}), "'a\\'\"b'");
  EXPECT_EQ(py_repr(Cell{std::string("t\tn\n")}), "'t\\tn\\n'");
  EXPECT_EQ(py_repr(Cell{1e-05}), "1e-05");
}

}  // namespace
}  // namespace kalvora
