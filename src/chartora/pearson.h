#pragma once
// Pearson's correlation of the pairs where both values are present.

#include <span>

namespace kalvora::chartora {

// NaN when fewer than two complete pairs remain or either side is constant (where SciPy
// would refuse or warn), so a figure can still say "nan" instead of failing.
double pearson_complete(std::span<const double> x, std::span<const double> y);

}  // namespace kalvora::chartora
