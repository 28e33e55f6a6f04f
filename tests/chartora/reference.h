#pragma once
// Fixtures made by data/make_references.py and the JSON comparison the tests share.

#include <string>
#include <vector>

#include "chartora/chartora.h"

namespace kalvora::chartora::testing {

// {"input": {...}, "figure": {...}} of data/reference_<name>.json.
Json load_reference(const std::string& name);

// Differences between two JSON values as "path: what" lines (empty when they agree): object
// keys in any order, numbers within 1e-9, null only against null.
std::vector<std::string> json_differences(const Json& actual, const Json& expected);

// Numbers the figure sends at a given precision, by the path json_differences names them with
// (".data[0].z" covers every number below it): they need only agree to that many significant
// digits.
struct Rounded {
  std::string path;
  int digits;
};
std::vector<std::string> json_differences(const Json& actual, const Json& expected,
                                          const std::vector<Rounded>& rounded);

// Half a unit in the last of `digits` significant digits of `value`: how far a number sent at
// that precision may lie from it.
double half_last_digit(double value, int digits);

// The figure without its template, after checking it carries Plotly's template.
Json without_template(Json figure);

std::vector<double> doubles(const Json& values);  // null becomes NaN
Matrix double_rows(const Json& rows);
std::vector<std::string> strings(const Json& values);

}  // namespace kalvora::chartora::testing
