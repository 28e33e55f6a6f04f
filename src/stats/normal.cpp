/*
 * Standard normal upper tail from the complementary error function, with NaN and the infinities
 * answered before it.
 */
#include "stats/normal.h"

#include <cmath>

#include <boost/math/special_functions/erf.hpp>

#include "stats/boost_policy.h"

namespace kalvora::stats {

double normal_sf(double z) {
  if (std::isnan(z)) return z;
  if (std::isinf(z)) return z > 0 ? 0.0 : 1.0;
  // erfc(z/√2)/2 equals P(Z > z) and keeps precision far in the upper tail, where 1 - cdf would
  // round to zero.
  return 0.5 * boost::math::erfc(z / std::sqrt(2.0), DoublePolicy());
}

}  // namespace kalvora::stats
