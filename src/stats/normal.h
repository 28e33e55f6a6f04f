#pragma once
// The standard normal tail, shared by the rank tests' approximations.

namespace kalvora::stats {

// P(Z > z) for a standard normal Z; exact 0 and 1 at the infinities.
double normal_sf(double z);

}  // namespace kalvora::stats
