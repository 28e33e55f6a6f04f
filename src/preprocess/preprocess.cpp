#include "preprocess/preprocess.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

#include "errors/errors.h"
#include "errors/stop.h"
#include "table/pytext.h"

namespace kalvora::preprocess {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Features per task of the steps that walk feature by feature.
constexpr std::size_t kFeatureGrain = 256;
// Samples gathered together, at most, by the steps that walk sample by sample: eight doubles
// are one cache line of each feature's column, so a pass reads few lines twice.
constexpr std::size_t kSampleBlock = 8;

// The samples-by-features values, column-major: values[feature][sample].
using Features = std::vector<std::vector<double>>;

enum class Imputation { None, GlobalMin, SampleMin, FeatureMin };

// The settings, checked and decoded before any value is touched.
struct Steps {
  bool log2 = false;
  std::optional<double> filter;  // max missing share in percent
  bool median_norm = false;
  Imputation imputation = Imputation::None;
};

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

// In the order the steps run, so the first unknown setting is the one named.
Steps steps_of(const Settings& settings) {
  Steps s;
  if (auto m = method("Transformation", settings.transformation)) {
    if (*m != "Log2") unknown("Transformation", settings.transformation);
    s.log2 = true;
  }
  s.filter = filter_limit(settings.filter);
  if (auto m = method("Normalization", settings.normalization)) {
    if (*m != "MedianNorm") unknown("Normalization", settings.normalization);
    s.median_norm = true;
  }
  if (auto m = method("Imputation", settings.imputation)) {
    if (*m == "GlobalMin") s.imputation = Imputation::GlobalMin;
    else if (*m == "SampleMin") s.imputation = Imputation::SampleMin;
    else if (*m == "FeatureMin") s.imputation = Imputation::FeatureMin;
    else unknown("Imputation", settings.imputation);
  }
  return s;
}

// body(first, last) on blocks of [0, n) on all cores; the stop request is asked before each.
template <class Body>
void in_blocks(std::size_t n, std::size_t grain, const Body& body) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain), [&](const tbb::blocked_range<std::size_t>& r) {
    throw_if_stopped();
    body(r.begin(), r.end());
  });
}

// The median of the values, reordered in place (NaN when there are none).
double median_in_place(std::vector<double>& v) {
  if (v.empty()) return kNaN;
  const std::size_t mid = v.size() / 2;
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid), v.end());
  const double upper = v[mid];
  if (v.size() % 2) return upper;
  return (*std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(mid)) + upper) / 2;
}

// NaN when every value is missing.
double min_present(const std::vector<double>& v) {
  double m = kNaN;
  for (double x : v)
    if (!std::isnan(x) && (std::isnan(m) || x < m)) m = x;
  return m;
}

// reduce(present values of sample s) for every sample. Samples are taken in blocks of at most
// kSampleBlock: each task gathers its block's present values across every feature, then
// reduces them.
template <class Reduce>
std::vector<double> per_sample(const Features& f, std::size_t samples, const Reduce& reduce) {
  std::vector<double> out(samples);
  tbb::enumerable_thread_specific<std::vector<std::vector<double>>> scratch(kSampleBlock);
  in_blocks(samples, kSampleBlock, [&](std::size_t first, std::size_t last) {
    auto& present = scratch.local();
    present.resize(std::max(present.size(), last - first));
    for (std::size_t j = 0; j < last - first; ++j) present[j].clear();
    for (const auto& feature : f)
      for (std::size_t s = first; s < last; ++s)
        if (!std::isnan(feature[s])) present[s - first].push_back(feature[s]);
    for (std::size_t s = first; s < last; ++s) out[s] = reduce(present[s - first]);
  });
  return out;
}

// Each feature's values as doubles, log2-transformed when asked, into `f`; whether each passes
// the filter into `kept`. Returns how many present values had no logarithm.
std::size_t read_features(const Table& matrix, const Steps& steps, Features& f, std::vector<char>& kept) {
  const std::size_t samples = matrix.n_rows();
  f.resize(matrix.n_cols());
  kept.resize(matrix.n_cols());
  std::atomic<std::size_t> no_logarithm = 0;
  in_blocks(matrix.n_cols(), kFeatureGrain, [&](std::size_t first, std::size_t last) {
    std::size_t lost = 0;
    for (std::size_t k = first; k < last; ++k) {
      std::vector<double>& values = f[k] = matrix.data[k].numbers();
      if (steps.log2)
        for (double& x : values) {
          lost += x <= 0;
          x = x > 0 ? std::log2(x) : kNaN;
        }
      const auto missing = std::count_if(values.begin(), values.end(), [](double x) { return std::isnan(x); });
      const double percent = samples ? 100.0 * static_cast<double>(missing) / static_cast<double>(samples) : 0.0;
      kept[k] = !steps.filter || percent <= *steps.filter;
    }
    no_logarithm += lost;
  });
  return no_logarithm;
}

void normalize(Features& f, std::size_t samples) {
  const std::vector<double> medians = per_sample(f, samples, median_in_place);
  in_blocks(f.size(), kFeatureGrain, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k)
      for (std::size_t s = 0; s < samples; ++s) f[k][s] -= medians[s];
  });
}

// Fills the missing values of feature k with fill(k, s).
template <class Fill>
void fill_missing(Features& f, const Fill& fill) {
  in_blocks(f.size(), kFeatureGrain, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k)
      for (std::size_t s = 0; s < f[k].size(); ++s)
        if (std::isnan(f[k][s])) f[k][s] = fill(k, s);
  });
}

double global_min(const Features& f) {
  return tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, f.size(), kFeatureGrain), kNaN,
      [&](const tbb::blocked_range<std::size_t>& r, double m) {
        throw_if_stopped();
        for (std::size_t k = r.begin(); k != r.end(); ++k) {
          const double fm = min_present(f[k]);
          if (!std::isnan(fm) && (std::isnan(m) || fm < m)) m = fm;
        }
        return m;
      },
      [](double a, double b) { return std::isnan(a) || (!std::isnan(b) && b < a) ? b : a; });
}

void impute(Features& f, std::size_t samples, Imputation imputation) {
  switch (imputation) {
    case Imputation::None:
      return;
    case Imputation::GlobalMin: {
      const double global = global_min(f);
      return fill_missing(f, [&](std::size_t, std::size_t) { return global; });
    }
    case Imputation::SampleMin: {
      const std::vector<double> minima = per_sample(f, samples, min_present);
      return fill_missing(f, [&](std::size_t, std::size_t s) { return minima[s]; });
    }
    case Imputation::FeatureMin: {
      std::vector<double> minima(f.size());
      in_blocks(f.size(), kFeatureGrain, [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k) minima[k] = min_present(f[k]);
      });
      return fill_missing(f, [&](std::size_t k, std::size_t) { return minima[k]; });
    }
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

Table preprocess(const Table& matrix, const Settings& settings) { return preprocess_counted(matrix, settings).matrix; }

Preprocessed preprocess_counted(const Table& matrix, const Settings& settings) {
  for (std::size_t k = 0; k < matrix.n_cols(); ++k)
    if (matrix.data[k].type == ColumnType::Text)
      throw DataError("feature " + py_repr_text(matrix.columns[k]) + " holds text, not numbers");
  const Steps steps = steps_of(settings);
  const std::size_t samples = matrix.n_rows();

  Features f;
  std::vector<char> kept;
  Preprocessed result;
  result.dropped.no_logarithm = read_features(matrix, steps, f, kept);
  result.dropped.filtered_out = static_cast<std::size_t>(std::count(kept.begin(), kept.end(), 0));
  Features filtered;
  std::vector<std::size_t> kept_at;
  for (std::size_t k = 0; k < f.size(); ++k)
    if (kept[k]) {
      filtered.push_back(std::move(f[k]));
      kept_at.push_back(k);
    }
  f = Features();
  if (steps.median_norm) normalize(filtered, samples);
  impute(filtered, samples, steps.imputation);

  Table& out = result.matrix;
  out.index_name = matrix.index_name;
  out.index = matrix.index;
  out.columns.reserve(kept_at.size());
  out.data.reserve(kept_at.size());
  for (std::size_t i = 0; i < kept_at.size(); ++i)
    out.add_column(matrix.columns[kept_at[i]], Column::of_floats(std::move(filtered[i])));
  return result;
}

}  // namespace kalvora::preprocess
