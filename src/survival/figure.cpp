/*
 * Saves the figure: chartora's writer supplies the device and file, and draw_figure draws the plot
 * area there.
 */
#include "survival/figure.h"

#include "chartora/plplot_file.h"
#include "survival/draw_figure.h"

namespace kalvora::survival {

void Figure::save(const std::string& path) const {
  chartora::write_plplot_file(path, [&](const char* device, const std::string& file) { draw_figure(area, device, file); });
}

}  // namespace kalvora::survival
