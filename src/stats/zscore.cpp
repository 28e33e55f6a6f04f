/*
 * Reproduces numpy's summation order so that z-scores match numpy to the bit. numpy_sum adds fewer
 * than 8 values left to right, up to 128 values with eight interleaved accumulators, and longer
 * inputs by splitting them in two at a multiple of 8 and recursing. zscore_into uses numpy_mean
 * for both the mean and the population variance.
 */
#include "stats/zscore.h"

#include <cmath>
#include <limits>

namespace kalvora::stats {

double numpy_sum(std::span<const double> values) {
  const double* a = values.data();
  const std::size_t n = values.size();
  if (n < 8) {
    double res = 0.0;
    for (std::size_t i = 0; i < n; ++i) res += a[i];
    return res;
  }
  if (n <= 128) {
    double r[8];
    for (int k = 0; k < 8; ++k) r[k] = a[k];
    std::size_t i = 8;
    // The bound n - n % 8 stops at the last full block. For n = 20 the accumulators take indices 0
    // to 15, and 16 to 19 are added to res one by one.
    for (; i < n - (n % 8); i += 8)
      for (int k = 0; k < 8; ++k) r[k] += a[i + k];
    double res = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
    for (; i < n; ++i) res += a[i];
    return res;
  }
  std::size_t half = n / 2;
  // For n = 300 the half is 150, rounded down to 144, so the parts are 144 and 156 values long.
  half -= half % 8;
  return numpy_sum(values.first(half)) + numpy_sum(values.subspan(half));
}

double numpy_mean(std::span<const double> values) {
  return numpy_sum(values) / static_cast<double>(values.size());
}

bool zscore_into(std::span<const double> values, std::span<double> out) {
  bool constant = true;
  // A NaN first value compares unequal to itself, so such a sample is never taken as constant.
  for (double v : values) constant = constant && v == values.front();
  if (values.empty() || constant) {
    for (double& z : out) z = std::numeric_limits<double>::quiet_NaN();
    return false;
  }
  const double mean = numpy_mean(values);
  // numpy's var: squared deviations summed the same way, over n.
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double d = values[i] - mean;
    out[i] = d * d;
  }
  const double sd = std::sqrt(numpy_mean(out));
  bool finite = true;
  for (std::size_t i = 0; i < values.size(); ++i) {
    out[i] = (values[i] - mean) / sd;
    finite = finite && std::isfinite(out[i]);
  }
  return finite;
}

}  // namespace kalvora::stats
