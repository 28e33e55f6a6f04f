/*
 * Each constructor stores the value as a double, with its text taken from py_int or py_float.
 */
#include "chartora/chartora.h"
#include "table/pytext.h"

namespace kalvora::chartora {

PyNumber::PyNumber(int v) : value(v), text(py_int(v)) {}
PyNumber::PyNumber(std::int64_t v) : value(static_cast<double>(v)), text(py_int(v)) {}
PyNumber::PyNumber(double v) : value(v), text(py_float(v)) {}

}  // namespace kalvora::chartora
