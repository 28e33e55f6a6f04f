#pragma once
// Named colour scales written out as explicit stops with plotly.py's values: plotly.js either
// lacks these names or draws them differently, and the figures must look as plotly.py's do.

#include "chartora/chartora.h"

namespace kalvora::chartora {

Json colorscale_balance();
Json colorscale_rdbu();
Json colorscale_rdbu_r();
Json colorscale_edge();

}  // namespace kalvora::chartora
