#pragma once
// What every two-sample test returns. NaN marks a test that could not be computed.

#include <limits>

namespace kalvora::stats {

struct TestResult {
  double statistic = std::numeric_limits<double>::quiet_NaN();
  double p_value = std::numeric_limits<double>::quiet_NaN();
};

// Whether a rank test uses its exact null distribution or the normal approximation; Auto
// applies the test's own rule (see each test).
enum class PValueMethod { Auto, Exact, Asymptotic };

}  // namespace kalvora::stats
