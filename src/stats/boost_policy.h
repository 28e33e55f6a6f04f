#pragma once
// Boost.Math evaluates double functions in long double by default, several times slower on
// x86-64 for no accuracy we need: our p-values are compared to scipy's at 1e-10.

#include <boost/math/policies/policy.hpp>

namespace kalvora::stats {

using DoublePolicy = boost::math::policies::policy<boost::math::policies::promote_float<false>,
                                                   boost::math::policies::promote_double<false>>;

}  // namespace kalvora::stats
