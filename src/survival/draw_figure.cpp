/*
 * Draws a survival plot area with PLplot. draw_figure computes the data window, then sets the
 * device, file, page and colour map before plinit. It next draws the axes, each curve's band under
 * its step line, the corner text and the legend, and ends with plend. A curve's line and band use
 * the same hue, chosen by its position modulo the palette size. Every call acts on PLplot's
 * process-wide state, so the sequence runs as one unit under the caller's lock.
 */
#include "survival/draw_figure.h"

#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "chartora/plplot_style.h"

namespace kalvora::survival {

namespace {

// The page: points for PDF and SVG, pixels for PNG.
constexpr int page_width = 640, page_height = 480;
// These viewport fractions serve both plvpor and the millimetre-to-world conversion of the corner
// text, so the two stay consistent.
constexpr double vp_x0 = 0.10, vp_x1 = 0.97, vp_y0 = 0.11, vp_y1 = 0.96;

// Colour map 0 holds 0 background, 1 ink, then Matplotlib's colour cycle for the curves, then
// the same colours at 30% opacity for the bands.
using chartora::plplot_text;
constexpr auto& palette = chartora::matplotlib_cycle;
constexpr int palette_size = chartora::matplotlib_cycle_size;
constexpr int first_line_colour = 2;
constexpr int first_band_colour = first_line_colour + palette_size;
constexpr double band_opacity = 0.3;

struct Window {
  double x0, x1, y0, y1;
};

// The curves' extent widened by 5% each way, as Matplotlib's autoscale does.
Window window_of(const PlotArea& area) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The window starts inverted, so the first covered point sets all four bounds.
  Window w{inf, -inf, inf, -inf};
  const auto cover = [&](double x, double y) {
    // Points with a NaN or infinite y, such as unknown bounds, do not widen the window.
    if (!std::isfinite(y)) return;
    w.x0 = std::min(w.x0, x), w.x1 = std::max(w.x1, x);
    w.y0 = std::min(w.y0, y), w.y1 = std::max(w.y1, y);
  };
  for (const Curve& curve : area.curves) {
    for (std::size_t i = 0; i < curve.time.size(); ++i) {
      cover(curve.time[i], curve.survival[i]);
      if (i < curve.lower.size()) cover(curve.time[i], curve.lower[i]), cover(curve.time[i], curve.upper[i]);
    }
  }
  // Without any finite point the window falls back to the unit square.
  if (w.x0 > w.x1) w = {0, 1, 0, 1};
  // A single x or y value is widened by 0.5 each way so that plwind gets a non-zero range.
  if (w.x0 == w.x1) w.x0 -= 0.5, w.x1 += 0.5;
  if (w.y0 == w.y1) w.y0 -= 0.5, w.y1 += 0.5;
  // An x range of 0 to 10 gains a margin of 0.5 and becomes -0.5 to 10.5.
  const double mx = (w.x1 - w.x0) * 0.05, my = (w.y1 - w.y0) * 0.05;
  return {w.x0 - mx, w.x1 + mx, w.y0 - my, w.y1 + my};
}

void draw_steps(const Curve& curve) {
  std::vector<PLFLT> xs, ys;
  for (std::size_t i = 0; i < curve.time.size(); ++i) {
    // Each step repeats the new time at the previous level, so times 0 and 5 with survival 1 and
    // 0.8 give (0, 1), (5, 1), (5, 0.8).
    if (i > 0) xs.push_back(curve.time[i]), ys.push_back(curve.survival[i - 1]);
    xs.push_back(curve.time[i]), ys.push_back(curve.survival[i]);
  }
  plline(static_cast<PLINT>(xs.size()), xs.data(), ys.data());
}

// The band is filled over each run of steps whose bounds are known: the upper edge forward,
// the lower edge back.
void draw_band(const Curve& curve) {
  // Step i spans time[i] to time[i + 1], so the last time has no step of its own.
  const std::size_t steps = curve.time.empty() ? 0 : curve.time.size() - 1;
  const auto known = [&](std::size_t i) { return std::isfinite(curve.lower[i]) && std::isfinite(curve.upper[i]); };
  for (std::size_t first = 0; first < steps;) {
    if (!known(first)) {
      ++first;
      continue;
    }
    std::size_t last = first;
    while (last + 1 < steps && known(last + 1)) ++last;
    std::vector<PLFLT> xs, ys;
    for (std::size_t i = first; i <= last; ++i) {
      xs.insert(xs.end(), {curve.time[i], curve.time[i + 1]});
      ys.insert(ys.end(), {curve.upper[i], curve.upper[i]});
    }
    // Counts down from last to first, tracing the lower edge back so that the polygon closes.
    for (std::size_t i = last + 1; i-- > first;) {
      xs.insert(xs.end(), {curve.time[i + 1], curve.time[i]});
      ys.insert(ys.end(), {curve.lower[i], curve.lower[i]});
    }
    plfill(static_cast<PLINT>(xs.size()), xs.data(), ys.data());
    // Scanning resumes after the run, at an unknown step or at the end.
    first = last + 1;
  }
}

// Right-aligned lines stacked up from the plot area's lower-right corner.
void draw_corner_text(const std::string& text, const Window& w) {
  if (text.empty()) return;
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    // At the last line end is npos, and the substring takes the rest of the text.
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  PLFLT default_mm, char_mm, x0_mm, x1_mm, y0_mm, y1_mm;
  plgchr(&default_mm, &char_mm);
  plgspa(&x0_mm, &x1_mm, &y0_mm, &y1_mm);
  // World units per millimetre: the window span over the viewport's share of the subpage width.
  const double world_per_mm_x = (w.x1 - w.x0) / ((vp_x1 - vp_x0) * (x1_mm - x0_mm));
  const double world_per_mm_y = (w.y1 - w.y0) / ((vp_y1 - vp_y0) * (y1_mm - y0_mm));
  // The text's right edge sits two character heights inside the right axis.
  const double right = w.x1 - 2 * char_mm * world_per_mm_x;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::size_t from_bottom = lines.size() - 1 - k;
    // PLplot centres text vertically on its reference point.
    const double y = w.y0 + (1.5 + 1.6 * static_cast<double>(from_bottom)) * char_mm * world_per_mm_y;
    // Direction (1, 0) draws the text horizontally, and justification 1 puts its right end at the
    // reference point.
    plptex(right, y, 1, 0, 1, plplot_text(lines[k]).c_str());
  }
}

void draw_legend(const PlotArea& area) {
  const auto n = static_cast<PLINT>(area.curves.size());
  if (n == 0) return;
  std::vector<std::string> labels;
  std::vector<const char*> texts;
  std::vector<PLINT> options(n, PL_LEGEND_LINE), text_colours(n, 1), line_colours, line_styles(n, 1);
  std::vector<PLFLT> line_widths(n, 1.5);
  for (PLINT i = 0; i < n; ++i) {
    labels.push_back(plplot_text(area.curves[i].label));
    line_colours.push_back(first_line_colour + i % palette_size);
  }
  // The pointers are taken only once labels has stopped growing, so no reallocation can invalidate
  // them.
  for (const auto& label : labels) texts.push_back(label.c_str());
  PLFLT width, height;
  pllegend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
           PL_POSITION_RIGHT | PL_POSITION_TOP | PL_POSITION_INSIDE, 0.02, 0.03, 0.06, 0, 1, 1, 0, 0, n,
           options.data(), 1.0, 1.0, 2.0, 0.0, text_colours.data(), texts.data(), nullptr, nullptr, nullptr,
           nullptr, line_colours.data(), line_styles.data(), line_widths.data(), nullptr, nullptr, nullptr,
           nullptr);
}

void set_colours() {
  // The map holds background, ink, the line colours and the band colours: 2 + 2 × palette_size
  // entries.
  plscmap0n(first_band_colour + palette_size);
  plscolbg(255, 255, 255);
  plscol0(1, 0, 0, 0);
  for (int i = 0; i < palette_size; ++i) {
    const auto& rgb = palette[i];
    plscol0(first_line_colour + i, rgb[0], rgb[1], rgb[2]);
    plscol0a(first_band_colour + i, rgb[0], rgb[1], rgb[2], band_opacity);
  }
}

}  // namespace

void draw_figure(const PlotArea& area, const char* device, const std::string& file) {
  const Window w = window_of(area);
  // The device, file, page and colours must be set before plinit for it to use them.
  plsdev(device);
  plsfnam(file.c_str());
  plspage(0, 0, page_width, page_height, 0, 0);
  set_colours();
  plinit();
  pladv(0);
  plvpor(vp_x0, vp_x1, vp_y0, vp_y1);
  plwind(w.x0, w.x1, w.y0, w.y1);
  // Scales the default character height to 0.9.
  plschr(0, 0.9);
  plcol0(1);
  plwidth(1);
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  pllab(plplot_text(area.xlabel).c_str(), "", "");

  for (std::size_t i = 0; i < area.curves.size(); ++i) {
    const Curve& curve = area.curves[i];
    const int hue = static_cast<int>(i % palette_size);
    // The band is drawn before its line so that the line stays on top.
    if (!curve.lower.empty()) {
      plcol0(first_band_colour + hue);
      draw_band(curve);
    }
    plcol0(first_line_colour + hue);
    plwidth(1.5);
    draw_steps(curve);
  }
  // Restores the width and the ink colour for the corner text and the legend.
  plwidth(1);
  plcol0(1);
  draw_corner_text(area.corner_text, w);
  draw_legend(area);
  plend();
}

}  // namespace kalvora::survival
