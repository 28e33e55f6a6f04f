#pragma once
// Keeping a large scatter light: of points that would be drawn on the same spot, one is enough.

#include <cstddef>
#include <span>
#include <vector>

namespace kalvora::chartora {

// Positions of the points to draw, in input order. Up to `keep_all_below` points all stay;
// beyond that, a grid of cells `width` by `height` (in the data's units, from the smallest
// finite coordinates on) keeps the first point of each cell, and every point with a missing or
// infinite coordinate stays as it is. A plot's pixel as the cell keeps one point per pixel.
std::vector<std::size_t> distinct_points_in_cells(std::span<const double> x, std::span<const double> y,
                                                  double width, double height,
                                                  std::size_t keep_all_below = 2000);

// The same with `cells` x `cells` equal cells over the range of the finite points.
std::vector<std::size_t> distinct_points(std::span<const double> x, std::span<const double> y,
                                         std::size_t keep_all_below = 2000, std::size_t cells = 600);

}  // namespace kalvora::chartora
