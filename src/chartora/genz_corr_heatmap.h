#pragma once
// The glycosylation-enzyme correlation heatmap, kept apart from chartora.h since only the
// enzyme analysis draws it.

#include <string>
#include <vector>

#include "chartora/chartora.h"

namespace kalvora::chartora {

// Glycoform classes, one 0/1 flag per glycoform: high-mannose, fucosylated, sialylated.
struct GlycanClasses {
  std::vector<double> high_mannose, fucosylated, sialylated;
};

// Enzyme-glycoform correlations (one row per enzyme, one column per glycoform, in the order
// given) on "RdBu_r" from -1 to 1, with the three class strips ("HM", "Fuc", "Sia", scale
// "Edge") under them; 20 pixels high per enzyme.
Json genz_corr_heatmap(const Matrix& correlations, const std::vector<std::string>& glycoforms,
                       const std::vector<std::string>& enzymes, const GlycanClasses& classes);

}  // namespace kalvora::chartora
