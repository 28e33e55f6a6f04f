#include "chartora/subplot_grid.h"

namespace kalvora::chartora {

int cell_number(int n, int row, int col) { return (row - 1) * n + col; }

namespace {
// The first cell's axes carry no number: "x", "xaxis"; then "x2", "xaxis2", ...
std::string numbered(const char* name, int cell) {
  std::string out(name);
  if (cell != 1) out.append(std::to_string(cell));
  return out;
}

// plotly.py's defaults: 0.2 / cols between columns and 0.3 / rows between rows.
Json domain(int n, int position, double spacing) {
  const double size = (1.0 - spacing * (n - 1)) / n;
  const double start = position * (size + spacing);
  return Json{start, start + size};
}
}  // namespace

std::string x_ref(int cell) { return numbered("x", cell); }
std::string y_ref(int cell) { return numbered("y", cell); }
std::string x_axis_key(int cell) { return numbered("xaxis", cell); }
std::string y_axis_key(int cell) { return numbered("yaxis", cell); }

Json subplot_axes(int n) {
  Json axes = Json::object();
  for (int row = 1; row <= n; ++row) {
    for (int col = 1; col <= n; ++col) {
      const int cell = cell_number(n, row, col);
      axes[x_axis_key(cell)] = {{"anchor", y_ref(cell)}, {"domain", domain(n, col - 1, 0.2 / n)}};
      // Row 1 is the top row, so it takes the highest vertical band.
      axes[y_axis_key(cell)] = {{"anchor", x_ref(cell)}, {"domain", domain(n, n - row, 0.3 / n)}};
    }
  }
  return axes;
}

}  // namespace kalvora::chartora
