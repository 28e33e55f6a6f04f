/*
 * Builds four named colour scales as Plotly JSON arrays of [position, colour] pairs. Each function
 * fills a function-local static on its first call and returns it by value. Every caller therefore
 * gets its own copy and may edit it without touching later figures. stops_of is the one shared
 * helper that turns a listed scale into that array form.
 */
#include "chartora/colorscales.h"

#include <initializer_list>
#include <utility>

namespace kalvora::chartora {

namespace {
// Each pair becomes a two-element JSON array [position, colour], kept in the order listed; every
// list here rises from 0 to 1, as Plotly expects.
Json stops_of(std::initializer_list<std::pair<double, const char*>> stops) {
  Json out = Json::array();
  for (const auto& [at, colour] : stops) out.push_back(Json{at, colour});
  return out;
}
}  // namespace

Json colorscale_balance() {
  // Twelve stops at k/11 for k = 0 to 11, spelled as the doubles they are, e.g. 1/11 is
  // 0.09090909090909091.
  static const Json stops = stops_of({
      {0.0, "rgb(23, 28, 66)"},
      {0.09090909090909091, "rgb(41, 58, 143)"},
      {0.18181818181818182, "rgb(11, 102, 189)"},
      {0.2727272727272727, "rgb(69, 144, 185)"},
      {0.36363636363636365, "rgb(142, 181, 194)"},
      {0.45454545454545453, "rgb(210, 216, 219)"},
      {0.5454545454545454, "rgb(230, 210, 204)"},
      {0.6363636363636364, "rgb(213, 157, 137)"},
      {0.7272727272727273, "rgb(196, 101, 72)"},
      {0.8181818181818182, "rgb(172, 43, 36)"},
      {0.9090909090909091, "rgb(120, 14, 40)"},
      {1.0, "rgb(60, 9, 17)"}});
  // Returning by value copies the static, so a figure that changes its colorscale cannot change
  // the next figure's.
  return stops;
}

Json colorscale_rdbu() {
  static const Json stops = stops_of({
      {0.0, "rgb(103,0,31)"},
      {0.1, "rgb(178,24,43)"},
      {0.2, "rgb(214,96,77)"},
      {0.3, "rgb(244,165,130)"},
      {0.4, "rgb(253,219,199)"},
      {0.5, "rgb(247,247,247)"},
      {0.6, "rgb(209,229,240)"},
      {0.7, "rgb(146,197,222)"},
      {0.8, "rgb(67,147,195)"},
      {0.9, "rgb(33,102,172)"},
      {1.0, "rgb(5,48,97)"}});
  return stops;
}

Json colorscale_rdbu_r() {
  // The same eleven stops as colorscale_rdbu, listed in reverse order, at positions 0.0 to 1.0 in
  // steps of 0.1.
  static const Json stops = stops_of({
      {0.0, "rgb(5,48,97)"},
      {0.1, "rgb(33,102,172)"},
      {0.2, "rgb(67,147,195)"},
      {0.3, "rgb(146,197,222)"},
      {0.4, "rgb(209,229,240)"},
      {0.5, "rgb(247,247,247)"},
      {0.6, "rgb(253,219,199)"},
      {0.7, "rgb(244,165,130)"},
      {0.8, "rgb(214,96,77)"},
      {0.9, "rgb(178,24,43)"},
      {1.0, "rgb(103,0,31)"}});
  return stops;
}

Json colorscale_edge() {
  // Seventeen stops at multiples of 1/16 (0.0625); the first and last colour are the same string,
  // so both ends of the scale look alike.
  static const Json stops = stops_of({
      {0.0, "#313131"},
      {0.0625, "#3d019d"},
      {0.125, "#3810dc"},
      {0.1875, "#2d47f9"},
      {0.25, "#2593ff"},
      {0.3125, "#2adef6"},
      {0.375, "#60fdfa"},
      {0.4375, "#aefdff"},
      {0.5, "#f3f3f1"},
      {0.5625, "#fffda9"},
      {0.625, "#fafd5b"},
      {0.6875, "#f7da29"},
      {0.75, "#ff8e25"},
      {0.8125, "#f8432d"},
      {0.875, "#d90d39"},
      {0.9375, "#97023d"},
      {1.0, "#313131"}});
  return stops;
}

}  // namespace kalvora::chartora
