/*
 * Thins a scatter to at most one point per grid cell, keeping the survivors in input order. Both
 * public functions keep every point when there are fewer than the threshold. Otherwise extent_of
 * finds the bounding box of the finite points, which sets the grid's origin. first_in_each_cell
 * then walks the points once, recording each occupied cell's 64-bit key in a set, so that later
 * points landing in a taken cell are dropped. The two functions differ only in cell size: given in
 * data units, or the range divided by a cell count.
 */
#include "chartora/distinct_points.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

namespace kalvora::chartora {

namespace {

struct Range {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double v) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
};

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// The cell of v on one axis; a cell of no width holds everything.
std::uint64_t cell_of(double v, double low, double width) {
  // Written as !(width > 0) so that a zero, negative or NaN width sends every value to cell 0.
  if (!(width > 0)) return 0;
  constexpr double most = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  // Clamped to the uint32 maximum so the index fits the 32 bits it gets in the combined key; e.g.
  // low 0, width 0.5 and v 3.2 give floor(6.4), cell 6.
  return static_cast<std::uint64_t>(std::min(std::floor((v - low) / width), most));
}

// The finite points' extent, the grid's origin.
struct Extent {
  Range x, y;
};
Extent extent_of(std::span<const double> x, std::span<const double> y, std::size_t n) {
  Extent e;
  for (std::size_t i = 0; i < n; ++i)
    if (finite(x[i], y[i])) {
      e.x.add(x[i]);
      e.y.add(y[i]);
    }
  return e;
}

std::vector<std::size_t> first_in_each_cell(std::span<const double> x, std::span<const double> y, std::size_t n,
                                            const Extent& extent, double width, double height) {
  std::vector<std::size_t> kept;
  std::unordered_set<std::uint64_t> taken;
  for (std::size_t i = 0; i < n; ++i) {
    // The key packs the x cell into the high 32 bits and the y cell into the low 32. insert's
    // second is false when the cell is already taken, and only then is the point skipped. Points
    // with a non-finite coordinate never reach the set, so all of them are kept.
    if (finite(x[i], y[i]) &&
        !taken.insert(cell_of(x[i], extent.x.low, width) << 32 | cell_of(y[i], extent.y.low, height)).second)
      continue;
    kept.push_back(i);
  }
  return kept;
}

std::vector<std::size_t> every_point(std::size_t n) {
  std::vector<std::size_t> kept(n);
  for (std::size_t i = 0; i < n; ++i) kept[i] = i;
  return kept;
}

}  // namespace

std::vector<std::size_t> distinct_points_in_cells(std::span<const double> x, std::span<const double> y,
                                                  double width, double height, std::size_t keep_all_below) {
  const std::size_t n = std::min(x.size(), y.size());
  // The grid is never built below the threshold; with the default 2000, 1999 points all come back.
  if (n < keep_all_below) return every_point(n);
  return first_in_each_cell(x, y, n, extent_of(x, y, n), width, height);
}

std::vector<std::size_t> distinct_points(std::span<const double> x, std::span<const double> y,
                                         std::size_t keep_all_below, std::size_t cells) {
  const std::size_t n = std::min(x.size(), y.size());
  if (n < keep_all_below) return every_point(n);
  // When all finite points share one x, the range is 0 and the width underflows to 0, so cell_of
  // puts them all in one column; for x from 0 to 6 with 600 cells, x = 6 lands in cell 599.
  const Extent extent = extent_of(x, y, n);
  // A hair wider than range / cells, so that the largest values fall in the last cell.
  const auto width = [&](const Range& r) { return std::nextafter(r.high - r.low, INFINITY) / static_cast<double>(cells); };
  return first_in_each_cell(x, y, n, extent, width(extent.x), width(extent.y));
}

}  // namespace kalvora::chartora
