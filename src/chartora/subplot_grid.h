#pragma once
// The axes make_subplots gives an n x n grid with its default spacing.

#include <string>

#include "chartora/chartora.h"

namespace kalvora::chartora {

// Cell (row, col), both from 1, is numbered (row - 1) * n + col, row by row from the top.
int cell_number(int n, int row, int col);
// "x", "x2", ... and "y", "y2", ...: the axis names trace references use.
std::string x_ref(int cell);
std::string y_ref(int cell);
// The layout keys of those axes: "xaxis", "xaxis2", ...
std::string x_axis_key(int cell);
std::string y_axis_key(int cell);

// {"xaxis": {"anchor": "y", "domain": [...]}, "yaxis": {...}, ...} for every cell.
Json subplot_axes(int n);

}  // namespace kalvora::chartora
