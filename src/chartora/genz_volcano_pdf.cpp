/*
 * Draws the volcano plot with PLplot on a 5 x 5 inch page. `points_of` turns rows into points with
 * a stage hue, and `window_of` fixes the world extent. `draw` then sets the device, colours, axes,
 * guides, points and legend. Next it places labels in page millimetres through `place_labels` and
 * converts them back to world coordinates with `PageMap`. `genz_volcano_pdf` builds the drawing
 * once and passes `draw` to `write_plplot_file`, which supplies the device and file name. Label
 * boxes and points are matched by index throughout.
 */
#include <plplot/plplot.h>

#include <algorithm>
#include <cmath>

#include "chartora/chartora.h"
#include "chartora/figure.h"
#include "chartora/label_layout.h"
#include "chartora/plplot_file.h"
#include "chartora/plplot_style.h"

namespace kalvora::chartora {

namespace {

// A 5 x 5 inch page, in points (the cairo PDF device's unit) and millimetres.
constexpr int page_points = 360;
// 5 inches is 5 x 25.4 = 127 mm, just as 360 points is 5 x 72.
constexpr double page_mm = 127.0;
// Where the axes sit on the page, as fractions of it.
constexpr double vp_x0 = 0.13, vp_x1 = 0.97, vp_y0 = 0.11, vp_y1 = 0.97;
// Labels are 9 pt text; boxes are sized generously so that estimated and drawn text agree.
constexpr double label_pt = 9.0;
// One point is about 0.353 mm.
constexpr double mm_per_pt = 25.4 / 72.0;
// 9 x 0.353 x 1.25 gives a row height of about 3.97 mm.
constexpr double label_height_mm = label_pt * mm_per_pt * 1.25;
// About 2.29 mm per glyph, so a 10-character label is estimated at 22.9 mm wide.
constexpr double char_width_mm = label_pt * mm_per_pt * 0.72;
// PLplot's cairo devices draw text 1.34 times the character height they are given.
constexpr double cairo_font_ratio = 1.34;
// The same radius sizes both the drawn dot and its obstacle square.
constexpr double point_radius_mm = 0.9;

// Matplotlib's default cycle, which seaborn uses for hue levels.
constexpr auto& palette = matplotlib_cycle;
// Hue indices wrap at this size, so hue palette_size reuses the colour of hue 0.
constexpr int palette_size = matplotlib_cycle_size;
constexpr int first_hue = 3;  // colour map 0: 0 background, 1 ink, 2 guides, 3.. hues

// `hue` indexes Drawing::hues, and `label` is the row's index text.
struct Point {
  double x, y;
  int hue;
  std::string label;
};

struct Drawing {
  std::vector<Point> points;
  std::vector<std::string> hues;  // Stage values in order of first appearance
};

// A row with a non-finite coordinate still registers its stage first. The legend therefore lists a
// stage even when none of its points can be drawn.
Drawing points_of(const Table& df) {
  const Column& x = df.column("Log2FC(median)");
  const Column& y = df.column("-Log10(FDR)");
  const Column& stage = df.column("Stage");
  Drawing drawing;
  for (std::size_t row = 0; row < df.n_rows(); ++row) {
    const std::string level = stage.text(row);
    auto found = std::find(drawing.hues.begin(), drawing.hues.end(), level);
    // insert returns an iterator to the new element, so `found` stays valid for the hue index
    // below.
    if (found == drawing.hues.end()) found = drawing.hues.insert(drawing.hues.end(), level);
    const double px = x.number(row);
    const double py = y.number(row);
    if (!std::isfinite(px) || !std::isfinite(py)) continue;  // nowhere to draw it
    drawing.points.push_back({px, py, static_cast<int>(found - drawing.hues.begin()), df.index[row]});
  }
  return drawing;
}

struct Window {
  double x0, x1, y0, y1;
};

// Data extent plus the guide lines, widened by 5% as Matplotlib's autoscale does.
Window window_of(const Drawing& drawing) {
  const double fc = std::log2(1.5);
  double x0 = -fc, x1 = fc, y0 = 2, y1 = 2;
  for (const auto& p : drawing.points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const double mx = (x1 - x0) * 0.05;
  const double my = (y1 - y0) * 0.05;
  return {x0 - mx, x1 + mx, y0 - my, y1 + my};
}

// World coordinates to page millimetres and back.
struct PageMap {
  // to_x and to_y map world values to millimetres from the page's lower-left corner, and from_x
  // and from_y invert them. For example, to_x(w.x0) is 127 x 0.13 = 16.51 mm.
  Window w;
  double to_x(double x) const { return page_mm * (vp_x0 + (x - w.x0) / (w.x1 - w.x0) * (vp_x1 - vp_x0)); }
  double to_y(double y) const { return page_mm * (vp_y0 + (y - w.y0) / (w.y1 - w.y0) * (vp_y1 - vp_y0)); }
  double from_x(double mm) const { return w.x0 + (mm / page_mm - vp_x0) / (vp_x1 - vp_x0) * (w.x1 - w.x0); }
  double from_y(double mm) const { return w.y0 + (mm / page_mm - vp_y0) / (vp_y1 - vp_y0) * (w.y1 - w.y0); }
  // These convert lengths only, with no offset. They let a radius given in millimetres become
  // world radii per axis, so dots stay round whatever the axis scales.
  double mm_to_dx(double mm) const { return mm / page_mm / (vp_x1 - vp_x0) * (w.x1 - w.x0); }
  double mm_to_dy(double mm) const { return mm / page_mm / (vp_y1 - vp_y0) * (w.y1 - w.y0); }
};

// Counting only UTF-8 lead bytes makes a multi-byte character such as "é" count as one glyph.
double text_width_mm(const std::string& text) {
  std::size_t glyphs = 0;
  for (unsigned char c : text) glyphs += (c & 0xC0) != 0x80;  // UTF-8 lead bytes only
  return static_cast<double>(glyphs) * char_width_mm;
}

// Legend in the lower right corner: a title and one entry per hue.
Box legend_box(const Drawing& drawing) {
  double width = text_width_mm("Stage");
  for (const auto& hue : drawing.hues) width = std::max(width, text_width_mm(hue) + 5);
  const double height = label_height_mm * static_cast<double>(drawing.hues.size() + 1) + 2;
  const double right = page_mm * vp_x1 - 2;
  const double bottom = page_mm * vp_y0 + 2;
  return {right - width - 3, bottom, right, bottom + height};
}

void filled_dot(const PageMap& map, double x, double y, double radius_mm) {
  // A full 0–360 arc with fill on draws a filled ellipse, its radii given in world units.
  plarc(x, y, map.mm_to_dx(radius_mm), map.mm_to_dy(radius_mm), 0, 360, 0, true);
}

void dash_dot_line(double x0, double y0, double x1, double y1) {
  // plstyl lengths are in micrometres: a 3 mm dash, a 0.8 mm gap, a 0.8 mm dot and a 0.8 mm gap.
  const PLINT marks[] = {3000, 800};
  const PLINT spaces[] = {800, 800};
  plstyl(2, marks, spaces);
  const PLFLT xs[] = {x0, x1};
  const PLFLT ys[] = {y0, y1};
  plline(2, xs, ys);
  // Resetting to solid keeps later lines, such as the legend frame, undashed.
  plstyl(0, nullptr, nullptr);
}

// The frame repeats its first corner to close the outline. Rows run downward from the title, and
// each hue uses the same colour index mapping as the points in `draw`.
void draw_legend(const Drawing& drawing, const PageMap& map, const Box& box) {
  plcol0(1);
  const PLFLT xs[] = {map.from_x(box.x0), map.from_x(box.x1), map.from_x(box.x1), map.from_x(box.x0),
                      map.from_x(box.x0)};
  const PLFLT ys[] = {map.from_y(box.y0), map.from_y(box.y0), map.from_y(box.y1), map.from_y(box.y1),
                      map.from_y(box.y0)};
  plline(5, xs, ys);
  // row_y is each row's bottom in mm. Text sits 0.6 mm above it, and the dot 1.5 mm above it.
  double row_y = box.y1 - label_height_mm;
  // A direction of (1, 0) with justification 0 gives horizontal, left-aligned text starting at the
  // given point.
  plptex(map.from_x(box.x0 + 1.5), map.from_y(row_y + 0.6), 1, 0, 0, "Stage");
  for (std::size_t i = 0; i < drawing.hues.size(); ++i) {
    row_y -= label_height_mm;
    plcol0(first_hue + static_cast<int>(i % palette_size));
    filled_dot(map, map.from_x(box.x0 + 2.5), map.from_y(row_y + 1.5), point_radius_mm);
    plcol0(1);
    plptex(map.from_x(box.x0 + 4.5), map.from_y(row_y + 0.6), 1, 0, 0,
           plplot_text(drawing.hues[i]).c_str());
  }
}

// The device, file name, page size and colour map must all be set before plinit. The viewport and
// window need the page that pladv opens.
void draw(const Drawing& drawing, const char* device, const std::string& file) {
  const PageMap map{window_of(drawing)};
  plsdev(device);
  plsfnam(file.c_str());
  plspage(0, 0, page_points, page_points, 0, 0);
  plscolbg(255, 255, 255);
  plscol0(1, 0, 0, 0);
  plscol0(2, 211, 211, 211);  // "lightgray"
  for (int i = 0; i < palette_size; ++i) plscol0(first_hue + i, palette[i][0], palette[i][1], palette[i][2]);
  plinit();
  pladv(0);
  plvpor(vp_x0, vp_x1, vp_y0, vp_y1);
  plwind(map.w.x0, map.w.x1, map.w.y0, map.w.y1);
  // Scales the default character height to 80% for the axis numbers and titles.
  plschr(0, 0.8);
  plcol0(1);
  // b and c draw the frame, n the numbers, s and t the ticks, and v turns the y numbers upright.
  plbox("bcnst", 0, 0, "bcnstv", 0, 0);
  pllab("Log2FC(median)", "-Log10(FDR)", "");

  plcol0(2);
  plwidth(1);
  const double fc = std::log2(1.5);
  // The horizontal guide at y = 2 is -log10(0.01), and the vertical ones sit at ±log2(1.5). All
  // three span the whole window.
  dash_dot_line(map.w.x0, 2, map.w.x1, 2);
  dash_dot_line(-fc, map.w.y0, -fc, map.w.y1);
  dash_dot_line(fc, map.w.y0, fc, map.w.y1);

  // Each dot's square in page mm, plus the legend box, become obstacles so that labels keep off
  // them.
  std::vector<Box> obstacles;
  for (const auto& p : drawing.points) {
    plcol0(first_hue + p.hue % palette_size);
    filled_dot(map, p.x, p.y, point_radius_mm);
    const double cx = map.to_x(p.x);
    const double cy = map.to_y(p.y);
    obstacles.push_back({cx - point_radius_mm, cy - point_radius_mm, cx + point_radius_mm, cy + point_radius_mm});
  }
  const Box legend = legend_box(drawing);
  obstacles.push_back(legend);
  draw_legend(drawing, map, legend);

  // Each label starts just right of its point, level with it.
  std::vector<Label> labels;
  for (const auto& p : drawing.points) {
    // The 0.03 offset is in data units, not millimetres. The box is centred vertically on the
    // point.
    labels.push_back({map.to_x(p.x + 0.03), map.to_y(p.y) - label_height_mm / 2,
                      text_width_mm(p.label), label_height_mm});
  }
  // The placement area is the viewport expressed in page millimetres.
  const Box area{page_mm * vp_x0, page_mm * vp_y0, page_mm * vp_x1, page_mm * vp_y1};
  const auto boxes = place_labels(labels, obstacles, area);
  plcol0(1);
  // Dividing by the cairo ratio makes the drawn text come out at 9 pt: a height of about 2.37 mm
  // is requested.
  plschr(label_pt * mm_per_pt / cairo_font_ratio, 1.0);
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // PLplot centres text vertically on the reference point.
    plptex(map.from_x(boxes[i].x0), map.from_y((boxes[i].y0 + boxes[i].y1) / 2), 1, 0, 0,
           plplot_text(drawing.points[i].label).c_str());
  }
  plend();
}

}  // namespace

// The rows are read once, and the callback draws that same drawing for whatever device and file
// write_plplot_file passes.
void genz_volcano_pdf(const Table& diff_enz_df, const std::string& out_path) {
  const Drawing drawing = points_of(diff_enz_df);
  write_plplot_file(out_path, [&](const char* device, const std::string& file) { draw(drawing, device, file); });
}

}  // namespace kalvora::chartora
