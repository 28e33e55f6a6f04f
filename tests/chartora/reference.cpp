/*
 * Loads the reference fixtures and compares JSON values for the chart tests. collect walks both
 * values together and adds one "path: what" line per difference. The paths are written as ".key"
 * and "[i]", and the Rounded rules match against those same paths, so a subtree sent at reduced
 * precision gets a wider tolerance. The conversion helpers turn fixture JSON into the vectors and
 * matrices that the chart functions take.
 */
#include "reference.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace kalvora::chartora::testing {

Json load_reference(const std::string& name) {
  std::ifstream in(std::string(KALVORA_TEST_DATA) + "/reference_" + name + ".json");
  // A missing fixture fails with its name here, instead of a parse error on an empty stream.
  if (!in) throw std::runtime_error("missing fixture " + name);
  return Json::parse(in);
}

double half_last_digit(double value, int digits) {
  // Zero and non-finite values get no extra slack, so they must match within the 1e-9 term alone.
  if (value == 0 || !std::isfinite(value)) return 0;
  // For example, 47.14 at 6 digits: log10 is about 1.67, floor 1, 1 - 5 = -4, so the result is
  // 0.5e-4. For 3.142 at 4 digits the result is 0.5e-3.
  return 0.5 * std::pow(10.0, std::floor(std::log10(std::abs(value))) - (digits - 1));
}

namespace {
// The precision numbers at `path` are sent at, 0 when they are sent whole.
int digits_at(const std::string& path, const std::vector<Rounded>& rounded) {
  // The first rule whose path covers `path` decides the precision.
  for (const auto& r : rounded) {
    // A rule covers only its own path and the paths below it: ".data[0].z" covers ".data[0].z[1]"
    // but not ".data[0].zmax".
    const bool below = path.size() == r.path.size() || path[r.path.size()] == '[' || path[r.path.size()] == '.';
    if (path.starts_with(r.path) && below) return r.digits;
  }
  return 0;
}

void collect(const Json& a, const Json& b, const std::string& path, std::vector<std::string>& out,
             const std::vector<Rounded>& rounded) {
  // Numbers are compared before types, so an integer and a float of the same value agree.
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>();
    const double y = b.get<double>();
    const int digits = digits_at(path, rounded);
    // The 1e-9 term is relative above magnitude 1 and absolute below it; the rounding term is
    // taken from the expected value.
    const double slack = 1e-9 * std::max(1.0, std::abs(y)) + (digits ? half_last_digit(y, digits) : 0);
    // The comparison is written as a negation so that a NaN difference is reported instead of
    // passing.
    if (!(std::abs(x - y) <= slack)) {
      out.push_back(path + ": " + a.dump() + " != " + b.dump());
    }
    return;
  }
  if (a.type() != b.type()) {
    out.push_back(path + ": " + a.dump().substr(0, 80) + " != " + b.dump().substr(0, 80));
    return;
  }
  if (a.is_object()) {
    // Every key of `expected` must be present in `actual`; the loop below reports the keys that
    // only `actual` has.
    for (const auto& [key, value] : b.items()) {
      if (!a.contains(key)) {
        out.push_back(path + "." + key + ": missing");
      } else {
        collect(a[key], value, path + "." + key, out, rounded);
      }
    }
    for (const auto& [key, value] : a.items()) {
      if (!b.contains(key)) out.push_back(path + "." + key + ": unexpected " + value.dump().substr(0, 80));
    }
  } else if (a.is_array()) {
    if (a.size() != b.size()) {
      out.push_back(path + ": size " + std::to_string(a.size()) + " != " + std::to_string(b.size()));
      // When the sizes differ, the elements are not compared, so one shift does not produce a line
      // for every index.
      return;
    }
    for (std::size_t i = 0; i < a.size(); ++i) collect(a[i], b[i], path + "[" + std::to_string(i) + "]", out, rounded);
  } else if (a != b) {
    out.push_back(path + ": " + a.dump() + " != " + b.dump());
  }
}
}  // namespace

std::vector<std::string> json_differences(const Json& actual, const Json& expected) {
  return json_differences(actual, expected, {});
}

std::vector<std::string> json_differences(const Json& actual, const Json& expected,
                                          const std::vector<Rounded>& rounded) {
  std::vector<std::string> out;
  collect(actual, expected, "", out, rounded);
  return out;
}

Json without_template(Json figure) {
  // The template must equal plotly_template() exactly; a missing template reads as null and
  // throws.
  if (!figure.contains("layout") || figure["layout"].value("template", Json()) != plotly_template()) {
    throw std::runtime_error("figure lacks the plotly template");
  }
  figure["layout"].erase("template");
  return figure;
}

std::vector<double> doubles(const Json& values) {
  std::vector<double> out;
  for (const auto& v : values) {
    // Null entries become NaN, so missing values keep their positions.
    out.push_back(v.is_null() ? std::numeric_limits<double>::quiet_NaN() : v.get<double>());
  }
  return out;
}

Matrix double_rows(const Json& rows) {
  Matrix out;
  for (const auto& row : rows) out.push_back(doubles(row));
  return out;
}

std::vector<std::string> strings(const Json& values) { return values.get<std::vector<std::string>>(); }

}  // namespace kalvora::chartora::testing
