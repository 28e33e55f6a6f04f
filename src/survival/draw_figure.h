#pragma once
// The PLplot drawing of a survival plot area. PLplot keeps process-wide state: the caller holds
// chartora's PLplot lock.

#include <string>

#include "survival/figure.h"

namespace kalvora::survival {

// Draws `area` with the PLplot cairo device `device` ("pdfcairo", "pngcairo", "svgcairo") into
// `file`, which must be writable.
void draw_figure(const PlotArea& area, const char* device, const std::string& file);

}  // namespace kalvora::survival
