#pragma once
// The two figures of the dimensionality-reduction section, from values already taken out of
// the analysis' tables (veltrin reads the tables; these only draw).

#include <string>
#include <vector>

#include "chartora/chartora.h"

namespace kalvora::chartora {

// The samples of one group of the score plot, with their coordinates.
struct ScoreGroup {
  std::string name;
  std::vector<std::string> samples;
  std::vector<double> x, y;
};

// One marker trace per group, in the given order, coloured by the template's colour sequence
// (cycled); hovering shows the sample, its coordinates and its group.
Json pca_scores_plot(const std::vector<ScoreGroup>& groups, const std::string& legend_title,
                     const std::string& x_title, const std::string& y_title, int height);

struct VariancePanels {
  std::vector<std::string> components;  // "PC1", "PC2", ...
  std::vector<double> ratio;            // explained-variance ratio of each component
  std::vector<double> cumulative;       // running sum of the ratios
  std::vector<std::string> features;    // the features to show, largest contribution first
  std::vector<double> contribution;     // their contributions, in percent
};

// Left: bars of the ratio per component and the cumulative ratio as a line; right: the
// features' contributions as horizontal bars, the first feature on top, its axis showing the
// first characters of a long name (the hover shows it whole).
Json pca_variance_plot(const VariancePanels& panels, int height);

}  // namespace kalvora::chartora
