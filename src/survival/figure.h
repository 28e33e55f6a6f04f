#pragma once
// The survival figure: one plot area of Kaplan-Meier step curves, kept as data and drawn with
// PLplot (cairo) only when saved.

#include <string>
#include <vector>

namespace kalvora::survival {

// A step curve: `survival[i]` holds from `time[i]` up to `time[i + 1]` and ends at the last
// time. `lower` and `upper` bound its confidence band point by point (empty: no band; NaN:
// no bound there).
struct Curve {
  std::string label;
  std::vector<double> time;
  std::vector<double> survival;
  std::vector<double> lower;
  std::vector<double> upper;
};

struct PlotArea {
  std::vector<Curve> curves;  // drawn in order, coloured by Matplotlib's default cycle
  std::string xlabel = "timeline";
  std::string corner_text;    // lower-right corner, no frame; "\n" starts a line
};

struct Figure {
  PlotArea area;

  // Draws the figure into `path` as PDF, PNG or SVG by its suffix (any case). The drawing goes
  // to a temporary file beside it, renamed over `path` when whole, so no reader sees half a
  // figure. Throws InputError for another suffix and std::runtime_error naming the path when
  // it cannot be written (the target untouched).
  void save(const std::string& path) const;
};

}  // namespace kalvora::survival
