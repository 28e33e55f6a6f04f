#include "preprocess/preprocess.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include "errors/errors.h"
#include "errors/stop.h"
#include "table/pytext.h"

namespace kalvora::preprocess {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The samples-by-features values, column-major: values[feature][sample].
using Features = std::vector<std::vector<double>>;

[[noreturn]] void unknown(const char* setting, const Cell& value) {
  throw InputError(std::string("unknown ") + setting + " setting: " + py_repr(value));
}

// The chosen method, or nullopt when the step is skipped ("NA" or missing).
std::optional<std::string> method(const char* setting, const Cell& value) {
  if (is_missing(value)) return std::nullopt;
  const auto* text = std::get_if<std::string>(&value);
  if (!text) unknown(setting, value);
  if (*text == "NA") return std::nullopt;
  return *text;
}

// The filter's maximum missing share in percent: a number or numeric text; empty, "NA" or
// missing means no filter.
std::optional<double> filter_limit(const Cell& value) {
  if (is_missing(value)) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value)) return *d;
  const auto* text = std::get_if<std::string>(&value);
  if (!text) unknown("Filter", value);
  std::string_view t = *text;
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (t.empty() || t == "NA") return std::nullopt;
  double limit = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), limit);
  if (ec != std::errc() || ptr != t.data() + t.size() || std::isnan(limit)) unknown("Filter", value);
  return limit;
}

double median_of(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return std::isnan(x); }), v.end());
  if (v.empty()) return kNaN;
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2) return upper;
  return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)) + upper) / 2;
}

double min_of(const std::vector<double>& v) {
  double m = kNaN;
  for (double x : v)
    if (!std::isnan(x) && (std::isnan(m) || x < m)) m = x;
  return m;
}

void fill_missing(std::vector<double>& v, double with) {
  for (double& x : v)
    if (std::isnan(x)) x = with;
}

std::vector<double> sample_values(const Features& f, std::size_t sample) {
  std::vector<double> v(f.size());
  for (std::size_t k = 0; k < f.size(); ++k) v[k] = f[k][sample];
  return v;
}

void transform(Features& f, const Cell& setting) {
  auto m = method("Transformation", setting);
  if (!m) return;
  if (*m != "Log2") unknown("Transformation", setting);
  for (auto& feature : f)
    for (double& x : feature) x = x > 0 ? std::log2(x) : kNaN;
}

std::vector<std::size_t> kept_features(const Features& f, std::size_t samples, const Cell& setting) {
  const auto limit = filter_limit(setting);
  std::vector<std::size_t> kept;
  for (std::size_t k = 0; k < f.size(); ++k) {
    const auto missing = std::count_if(f[k].begin(), f[k].end(), [](double x) { return std::isnan(x); });
    const double percent = samples ? 100.0 * static_cast<double>(missing) / static_cast<double>(samples) : 0.0;
    if (!limit || percent <= *limit) kept.push_back(k);
  }
  return kept;
}

void normalize(Features& f, std::size_t samples, const Cell& setting) {
  auto m = method("Normalization", setting);
  if (!m) return;
  if (*m != "MedianNorm") unknown("Normalization", setting);
  for (std::size_t s = 0; s < samples; ++s) {
    throw_if_stopped();
    const double median = median_of(sample_values(f, s));
    for (auto& feature : f) feature[s] -= median;
  }
}

void impute(Features& f, std::size_t samples, const Cell& setting) {
  auto m = method("Imputation", setting);
  if (!m) return;
  if (*m == "GlobalMin") {
    double global = kNaN;
    for (const auto& feature : f) {
      const double fm = min_of(feature);
      if (!std::isnan(fm) && (std::isnan(global) || fm < global)) global = fm;
    }
    for (auto& feature : f) fill_missing(feature, global);
  } else if (*m == "FeatureMin") {
    for (auto& feature : f) fill_missing(feature, min_of(feature));
  } else if (*m == "SampleMin") {
    for (std::size_t s = 0; s < samples; ++s) {
      throw_if_stopped();
      const double sm = min_of(sample_values(f, s));
      for (auto& feature : f)
        if (std::isnan(feature[s])) feature[s] = sm;
    }
  } else {
    unknown("Imputation", setting);
  }
}

}  // namespace

Settings Settings::from_row(const Table& table, std::size_t row) {
  Settings s;
  s.transformation = table.column("Transformation").cell(row);
  s.normalization = table.column("Normalization").cell(row);
  s.imputation = table.column("Imputation").cell(row);
  s.filter = table.column("Filter").cell(row);
  return s;
}

Table preprocess(const Table& matrix, const Settings& settings) {
  const std::size_t samples = matrix.n_rows();
  Features f;
  f.reserve(matrix.n_cols());
  for (std::size_t k = 0; k < matrix.n_cols(); ++k) {
    if (matrix.data[k].type == ColumnType::Text)
      throw DataError("feature " + py_repr_text(matrix.columns[k]) + " holds text, not numbers");
    f.push_back(matrix.data[k].numbers());
  }
  transform(f, settings.transformation);
  throw_if_stopped();
  const auto kept = kept_features(f, samples, settings.filter);
  Features filtered;
  filtered.reserve(kept.size());
  for (std::size_t k : kept) filtered.push_back(std::move(f[k]));
  normalize(filtered, samples, settings.normalization);
  throw_if_stopped();
  impute(filtered, samples, settings.imputation);

  Table out;
  out.index_name = matrix.index_name;
  out.index = matrix.index;
  for (std::size_t i = 0; i < kept.size(); ++i)
    out.add_column(matrix.columns[kept[i]], Column::of_floats(std::move(filtered[i])));
  return out;
}

}  // namespace kalvora::preprocess
