#include "table/pytext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

TEST(PyText, NanIsNanWhateverItsSign) {
  const double zero = 0.0;
  EXPECT_EQ(py_float(zero / zero), "nan");  // 0/0 gives a negative NaN on x86
  EXPECT_EQ(py_float(-std::numeric_limits<double>::quiet_NaN()), "nan");
  EXPECT_EQ(py_str(Cell{std::nan("")}), "nan");
  EXPECT_EQ(py_str(Cell{}), "nan");
}

TEST(PyText, CellsAsStrAndRepr) {
  EXPECT_EQ(py_str(Cell{std::int64_t{2}}), "2");
  EXPECT_EQ(py_str(Cell{2.0}), "2.0");
  EXPECT_EQ(py_str(Cell{true}), "True");
  EXPECT_EQ(py_str(Cell{std::string("a b")}), "a b");
  EXPECT_EQ(py_repr(Cell{std::string("it's")}), "\"it's\"");
  EXPECT_EQ(py_repr(Cell{std::string("a'\"b")}), "'a\\'\"b'");
  EXPECT_EQ(py_repr(Cell{std::string("t\tn\n")}), "'t\\tn\\n'");
  EXPECT_EQ(py_repr(Cell{1e-05}), "1e-05");
}

}  // namespace
}  // namespace kalvora
